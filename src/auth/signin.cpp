// The browser sign-in: PKCE code flow with a loopback redirect.
#include <condition_variable>

#include "auth/auth.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/credentials.h"
#include "platform/crypto.h"

namespace vk::auth {
namespace {

std::string EscapeHtml(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The first value of the name, or empty.
std::string First(const std::vector<std::pair<std::string, std::string>>& q, std::string_view name) {
  for (const auto& [k, v] : q)
    if (k == name) return v;
  return {};
}

// Compares in full, so the time taken says nothing of a guessed state.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// One browser sign-in: its cancellation and the one-slot queue of its callback.
struct Manager::Attempt {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<std::string>> result;
  bool cancelled = false;
  std::stop_source stop;

  void Cancel() {
    {
      std::lock_guard lock(mu);
      cancelled = true;
    }
    stop.request_stop();
    cv.notify_all();
  }
  // Only the first result counts.
  void Offer(Result<std::string> r) {
    std::lock_guard lock(mu);
    if (result) return;
    result = std::move(r);
    cv.notify_all();
  }
};

Result<std::string> RandString(Crypto& crypto) {
  std::uint8_t bytes[32];
  TRY_STATUS(crypto.Random(bytes));
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Result<User> UserFrom(const IdToken& token) {
  const Json& c = token.claims;
  auto text = [&](const char* key) -> Result<std::string> {
    auto it = c.find(key);
    if (it == c.end() || it->is_null()) return std::string();
    if (!it->is_string()) return Fail(Strf("decoding the token's claims: %s is not a string", Quote(key).c_str()));
    return it->get<std::string>();
  };
  std::string name = TRY(text("name"));
  std::string preferred = TRY(text("preferred_username"));
  std::string email = TRY(text("email"));
  std::string picture = TRY(text("picture"));
  std::optional<bool> verified;
  if (auto it = c.find("email_verified"); it != c.end() && !it->is_null()) {
    if (!it->is_boolean()) return Fail("decoding the token's claims: \"email_verified\" is not true or false");
    verified = it->get<bool>();
  }
  if (!email.empty() && verified && !*verified) return Fail("that account's email address isn't verified");
  if (name.empty()) name = preferred;
  if (name.empty()) name = email;
  return User{token.subject, name, email, picture};
}

std::string Page(std::string_view title, std::string_view message) {
  std::string t = EscapeHtml(title);
  return R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)html" +
         t + R"html(</title>
<style>
  html, body { height: 100%; margin: 0; }
  body {
    display: flex; align-items: center; justify-content: center;
    font-family: "Segoe UI", system-ui, -apple-system, sans-serif;
    background: radial-gradient(circle at 50% 0%, #ffd9bf 0%, #fbf7f2 60%, #faf8f5 100%);
    color: #1d1b19;
  }
  .card {
    background: #fff; border: 1px solid #ece4dc; border-radius: 20px;
    box-shadow: 0 12px 40px rgba(60, 35, 15, 0.12);
    padding: 40px 48px; max-width: 420px; margin: 24px; text-align: center;
  }
  h1 { font-size: 22px; margin: 20px 0 8px; }
  p { color: #6f6760; font-size: 15px; line-height: 1.5; margin: 0; overflow-wrap: anywhere; }
</style>
</head>
<body>
<main class="card">
<svg width="64" height="64" viewBox="0 0 64 64" aria-hidden="true">
  <defs>
    <linearGradient id="arc" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#ff8a3d"/>
      <stop offset="1" stop-color="#ff5f6d"/>
    </linearGradient>
  </defs>
  <rect width="64" height="64" rx="16" fill="#1b1d24"/>
  <path d="M14 40 A19 19 0 0 1 50 40" fill="none" stroke="url(#arc)" stroke-width="5" stroke-linecap="round"/>
  <path d="M35 14 L23 36 H31 L28 52 L42 28 H34 Z" fill="#fff"/>
</svg>
<h1>)html" +
         t + R"html(</h1>
<p>)html" +
         EscapeHtml(message) + R"html(</p>
</main>
</body>
</html>
)html";
}

CallbackOutcome HandleCallback(std::string_view query, std::string_view expected_state) {
  auto q = ParseQuery(query);
  if (!SameSecret(First(q, "state"), expected_state))
    return {Reply{400, "text/plain; charset=utf-8", "Unexpected request"}, std::nullopt};
  Result<std::string> result = Fail("no authorization code returned");
  if (std::string error = First(q, "error"); !error.empty())
    result = Fail(error + ": " + First(q, "error_description"));
  else if (std::string code = First(q, "code"); !code.empty())
    result = code;
  Reply reply{200, "text/html; charset=utf-8",
              result ? Page("Signed in", "You can close this tab and return to Veskari.")
                     : Page("Sign-in failed", result.error().message)};
  return {std::move(reply), std::move(result)};
}

std::string AuthorizationURL(const ClientSettings& client, bool google, const std::string& state,
                             const std::string& nonce, const std::string& challenge) {
  std::vector<std::pair<std::string, std::string>> extra = {
      {"code_challenge_method", "S256"}, {"code_challenge", challenge}, {"nonce", nonce}};
  if (google) {
    extra.emplace_back("access_type", "offline");
    extra.emplace_back("prompt", "select_account consent");
  } else {
    extra.emplace_back("prompt", "select_account");
  }
  return AuthCodeURL(client, state, extra);
}

ClientSettings Manager::OauthConfig(const Provider& provider, const std::string& redirect_uri) const {
  ClientSettings c;
  c.client_id = cfg_.client_id;
  c.client_secret = cfg_.client_secret;
  c.auth_url = provider.authorization_endpoint;
  c.device_auth_url = provider.device_authorization_endpoint;
  c.token_url = provider.token_endpoint;
  c.redirect_uri = redirect_uri;
  c.scopes = {"openid", "profile", "email"};
  if (!IsGoogle()) c.scopes.push_back("offline_access");
  for (const auto& s : cfg_.scopes) c.scopes.push_back(s);
  return c;
}

Result<User> Manager::Login(const std::stop_token& parent) {
  if (!cfg_.Enabled()) return Fail("sign-in is not configured");
  auto attempt = std::make_shared<Attempt>();
  Context ctx{std::chrono::steady_clock::now() + deadlines_.login, attempt->stop.get_token()};
  std::stop_callback on_parent(parent, [attempt] { attempt->Cancel(); });
  {
    std::lock_guard lock(mu_);
    if (cancel_) cancel_();
    cancel_ = [attempt] { attempt->Cancel(); };
  }
  auto user = LoginWith(attempt, ctx);
  attempt->Cancel();  // ends whatever this sign-in still has running
  return user;
}

Result<User> Manager::LoginWith(const std::shared_ptr<Attempt>& attempt, const Context& ctx) {
  if (!sys_.http || !sys_.crypto || !sys_.clock) return Fail("no network client on this system");
  auto provider = Discover(*sys_.http, cfg_.issuer, ctx);
  if (!provider) return Fail(Strf("contacting %s: %s", cfg_.issuer.c_str(), provider.error().message.c_str()));

  auto server = TRY(CallbackServer::Listen());
  ClientSettings client = OauthConfig(*provider, "http://" + server->Address() + "/callback");
  std::string state = TRY(RandString(*sys_.crypto));
  std::string nonce = TRY(RandString(*sys_.crypto));
  std::string verifier = TRY(RandString(*sys_.crypto));
  Sha256Digest digest = TRY(sys_.crypto->Sha256(verifier));
  std::string challenge =
      Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));

  std::string url = AuthorizationURL(client, IsGoogle(), state, nonce, challenge);

  server->Serve([attempt, state](std::string_view, std::string_view target) {
    auto q = target.find('?');
    if (target.substr(0, q) != "/callback") return Reply{404, "text/plain; charset=utf-8", "Not found"};
    auto out = HandleCallback(q == std::string_view::npos ? std::string_view() : target.substr(q + 1), state);
    if (out.result) attempt->Offer(std::move(*out.result));
    return out.reply;
  });
  if (open_) open_(url);

  Result<std::string> code = Fail("sign-in cancelled");
  {
    std::unique_lock lock(attempt->mu);
    bool ready = attempt->cv.wait_until(lock, ctx.deadline, [&] { return attempt->cancelled || attempt->result; });
    if (attempt->cancelled) return Fail("sign-in cancelled");
    if (!ready) return Fail("sign-in timed out");
    code = *attempt->result;
  }
  if (!code) return Fail(code.error());

  auto tokens = RequestToken(*sys_.http, client,
                             {{"grant_type", "authorization_code"},
                              {"code", *code},
                              {"redirect_uri", client.redirect_uri},
                              {"code_verifier", verifier}},
                             ctx);
  if (!tokens) return Fail("exchanging code: " + tokens.error().error.message);
  auto raw = tokens->raw.find("id_token");
  if (raw == tokens->raw.end() || !raw->is_string() || raw->get<std::string>().empty())
    return Fail("provider returned no id_token");
  auto id =
      VerifyIdToken(*sys_.http, *sys_.crypto, *sys_.clock, *provider, cfg_.client_id, raw->get<std::string>(), ctx);
  if (!id) return Fail("invalid id_token: " + id.error().message);
  if (!SameSecret(id->nonce, nonce)) return Fail("nonce mismatch");
  User user = TRY(UserFrom(*id));
  // Without a store the user stays signed in for this run only.
  if (!tokens->refresh_token.empty() && sys_.credentials)
    (void)sys_.credentials->Write(kTokenService, kTokenAccount, tokens->refresh_token);
  SetUser(user);
  return user;
}

void Manager::CancelLogin() {
  std::lock_guard lock(mu_);
  if (cancel_) cancel_();
}

}  // namespace vk::auth
