// The silent sign-in from the stored refresh token, and signing out.
#include "auth/auth.h"
#include "platform/credentials.h"

namespace vk::auth {

bool RejectedByProvider(const TokenError& e) {
  return e.oauth_code == "invalid_grant" || e.oauth_code == "invalid_client" || e.oauth_code == "unauthorized_client";
}

Result<StoredToken> Manager::GetToken() {
  // A build without a credential store has kept nothing.
  if (!sys_.credentials) return Fail("no credential store on this system", kErrNotFound);
  Credentials& store = *sys_.credentials;
  auto current = store.Read(kTokenService, kTokenAccount);
  if (current) return StoredToken{*current, false};
  if (current.error().code != kErrNotFound) return Fail(current.error());
  if (auto legacy = store.Read(kLegacyTokenService, kTokenAccount)) return StoredToken{*legacy, true};
  return Fail(current.error());
}

std::expected<User, TokenError> Manager::TryRestore(const std::stop_token& parent) {
  auto failed = [](Error e) { return std::unexpected(TokenError{std::move(e), {}}); };
  auto stored = GetToken();
  if (!stored) return failed(stored.error());

  std::stop_source stop;
  std::stop_callback on_parent(parent, [&stop] { stop.request_stop(); });
  Context ctx{std::chrono::steady_clock::now() + deadlines_.restore, stop.get_token()};

  if (!sys_.http || !sys_.crypto || !sys_.clock) return failed(Error{"no network client on this system"});
  auto provider = Discover(*sys_.http, cfg_.issuer, ctx);
  if (!provider) return failed(provider.error());
  ClientSettings client = OauthConfig(*provider, "");
  auto tokens =
      RequestToken(*sys_.http, client, {{"grant_type", "refresh_token"}, {"refresh_token", stored->token}}, ctx);
  if (!tokens) return std::unexpected(tokens.error());

  // Failures to keep the store current are not reported.
  Credentials& store = *sys_.credentials;
  if (!tokens->refresh_token.empty() && tokens->refresh_token != stored->token)
    (void)store.Write(kTokenService, kTokenAccount, tokens->refresh_token);
  else if (stored->legacy)
    (void)store.Write(kTokenService, kTokenAccount, stored->token);
  if (stored->legacy) (void)store.Delete(kLegacyTokenService, kTokenAccount);

  auto raw = tokens->raw.find("id_token");
  if (raw == tokens->raw.end() || !raw->is_string() || raw->get<std::string>().empty())
    return failed(Error{"no id_token on refresh"});
  auto id =
      VerifyIdToken(*sys_.http, *sys_.crypto, *sys_.clock, *provider, cfg_.client_id, raw->get<std::string>(), ctx);
  if (!id) return failed(id.error());
  auto user = UserFrom(*id);
  if (!user) return failed(user.error());
  return *user;
}

SignInStatus Manager::Restore(const std::stop_token& parent) {
  if (cfg_.Enabled()) {
    auto user = TryRestore(parent);
    std::lock_guard lock(mu_);
    restore_err_.clear();
    if (user) {
      user_ = *user;
    } else if (user.error().error.code == kErrNotFound) {
      // Nobody has signed in on this machine yet.
    } else if (RejectedByProvider(user.error())) {
      if (sys_.credentials) (void)sys_.credentials->Delete(kTokenService, kTokenAccount);
    } else {
      restore_err_ = kConnectionMessage;
    }
  }
  return GetStatus();
}

void Manager::Logout() {
  if (sys_.credentials) {
    (void)sys_.credentials->Delete(kTokenService, kTokenAccount);
    (void)sys_.credentials->Delete(kLegacyTokenService, kTokenAccount);
  }
  SetUser(std::nullopt);
}

}  // namespace vk::auth
