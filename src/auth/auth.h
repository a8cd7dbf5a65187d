#pragma once
// The optional sign-in: where its configuration comes from, who is signed in,
// and whether the gated operations may run.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "auth/callback.h"
#include "auth/oidc.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/sys.h"

namespace vk::auth {

// Google's published OpenID Connect issuer; the default and what isGoogle compares with.
inline constexpr const char* kGoogleIssuer = "https://accounts.google.com";

// The sign-in configuration; also the format of auth.json.
struct Config {
  std::string issuer = kGoogleIssuer;
  std::string client_id;
  std::string client_secret;
  std::vector<std::string> scopes;

  // Sign-in is switched on: both the issuer and the client identifier are set.
  bool Enabled() const { return !issuer.empty() && !client_id.empty(); }
};
Json ToJson(const Config& c);

// The defaults: the Google issuer and the client identifier and secret fixed
// when the program was built.
Config DefaultConfig();

struct User {
  std::string subject;
  std::string name;
  std::string email;
  std::string picture;
};
Json ToJson(const User& u);

struct SignInStatus {
  bool configured = false;
  std::optional<User> user;
  std::string config_path;
  std::string error;  // left out when empty
};
Json ToJson(const SignInStatus& s);

// The settings folder joined with "auth.json".
std::string ConfigPath(const Sys& sys);

// The configuration is returned also when there is an error.
struct Loaded {
  Config config;
  std::optional<Error> error;
};

// Reads auth.json over the defaults, then the environment overrides.
Loaded LoadConfig(const Sys& sys);

// Parses auth.json's text over `cfg`: keys in any letter case, unknown keys
// ignored. On failure `cfg` keeps what was filled before the fault and the
// parser's message is returned.
std::optional<std::string> ParseConfig(std::string_view text, Config& cfg);

// The credential-store entry of the refresh token, and its former name.
inline constexpr const char* kTokenService = "veskari";
inline constexpr const char* kLegacyTokenService = "corvane";
inline constexpr const char* kTokenAccount = "oidc-refresh-token";

inline constexpr const char* kConnectionMessage =
    "Couldn't reach the sign-in service. Check your internet connection and try again.";

// A stored refresh token and whether it came from the legacy entry.
struct StoredToken {
  std::string token;
  bool legacy = false;
};

// How long a browser sign-in and a silent one may take.
struct Deadlines {
  std::chrono::milliseconds login = std::chrono::minutes(5);
  std::chrono::milliseconds restore = std::chrono::seconds(10);
};

class Manager {
 public:
  using OpenURL = std::function<void(const std::string& url)>;

  // Nobody signed in, no restore error, no pending sign-in. The system gives
  // the network, the credential store, randomness and the time.
  Manager(Config cfg, std::optional<Error> cfg_err, OpenURL open, std::string config_path, Sys sys = {},
          Deadlines deadlines = {});
  ~Manager();

  SignInStatus GetStatus() const;
  // True when sign-in is not configured or a user is signed in.
  bool Allowed() const;
  // The issuer, less its trailing slashes, is Google's.
  bool IsGoogle() const;

  const Config& GetConfig() const { return cfg_; }
  // Holds the signed-in user, or forgets it (sign-in, restore and sign-out).
  void SetUser(std::optional<User> user);

  // Signs a user in through the browser; waits up to the sign-in time.
  Result<User> Login(const std::stop_token& parent = {});
  // Ends a sign-in that is waiting.
  void CancelLogin();
  // A silent sign-in from the stored refresh token; never fails.
  SignInStatus Restore(const std::stop_token& parent = {});
  // Deletes the stored tokens and forgets the user.
  void Logout();

  // The attempt behind Restore; a failure keeps the provider's OAuth error code.
  std::expected<User, TokenError> TryRestore(const std::stop_token& parent = {});
  // The stored refresh token, from the current entry or else the legacy one.
  Result<StoredToken> GetToken();
  // The OAuth client settings for the discovered provider.
  ClientSettings OauthConfig(const Provider& provider, const std::string& redirect_uri) const;

 private:
  struct Attempt;
  Result<User> LoginWith(const std::shared_ptr<Attempt>& attempt, const Context& ctx);

  mutable std::mutex mu_;
  const Config cfg_;
  const std::optional<Error> cfg_err_;
  std::optional<User> user_;
  std::string restore_err_;
  std::function<void()> cancel_;
  OpenURL open_;
  const std::string config_path_;
  const Sys sys_;
  const Deadlines deadlines_;
};

// 43 characters: 32 random bytes in base64url without padding.
Result<std::string> RandString(Crypto& crypto);
// The provider's authorization page for this sign-in, with PKCE and the nonce;
// Google wants its own words for offline access and the account chooser.
std::string AuthorizationURL(const ClientSettings& client, bool google, const std::string& state,
                             const std::string& nonce, const std::string& challenge);
// The user named by a verified ID token's claims.
Result<User> UserFrom(const IdToken& token);
// The small page the browser shows when it comes back.
std::string Page(std::string_view title, std::string_view message);
// The provider refused the token itself (invalid_grant, invalid_client, unauthorized_client).
bool RejectedByProvider(const TokenError& e);

// What the callback answers a request to /callback with its query, and the
// result it offers the waiting sign-in (none for a request with a wrong state).
struct CallbackOutcome {
  Reply reply;
  std::optional<Result<std::string>> result;  // the authorization code or the error
};
CallbackOutcome HandleCallback(std::string_view query, std::string_view expected_state);

std::unique_ptr<Manager> NewManager(Config cfg, std::optional<Error> cfg_err, Manager::OpenURL open,
                                    std::string config_path, Sys sys = {}, Deadlines deadlines = {});

}  // namespace vk::auth
