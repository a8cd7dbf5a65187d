#pragma once
// The OpenID Connect and OAuth 2.0 client of the sign-in: discovery, the
// authorization URL, the token endpoint and ID-token verification.
#include <chrono>
#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vk {
struct Http;
struct Crypto;
struct Clock;
}  // namespace vk

namespace vk::auth {

// How long a piece of work may take and whether it was called off.
struct Context {
  std::chrono::steady_clock::time_point deadline;
  std::stop_token stop;
};

// What discovery learns of the provider.
struct Provider {
  std::string issuer;
  std::string authorization_endpoint;
  std::string device_authorization_endpoint;
  std::string token_endpoint;
  std::string jwks_uri;
};

// The OAuth 2.0 client settings (oauthConfig).
struct ClientSettings {
  std::string client_id;
  std::string client_secret;
  std::string auth_url;
  std::string device_auth_url;
  std::string token_url;
  std::string redirect_uri;
  std::vector<std::string> scopes;
};

// A token response.
struct Tokens {
  std::string access_token;
  std::string token_type;
  std::string refresh_token;
  Json raw;  // the whole response, for fields beyond the standard ones
};

// A failed token request; oauth_code holds the provider's OAuth error code
// when it answered with an error response.
struct TokenError {
  Error error;
  std::string oauth_code;
  int status = 0;  // the HTTP status of an answer, 0 when none came
};
using TokenResult = std::expected<Tokens, TokenError>;

// A verified ID token.
struct IdToken {
  std::string subject;
  std::string nonce;
  Json claims;
};

// Provider addresses must be https, except on this machine's loopback host.
vk::Status CheckEndpoint(std::string_view url);

// Fetches the issuer's configuration document; its issuer must be the one asked for.
Result<Provider> Discover(Http& http, const std::string& issuer, const Context& ctx);

// The authorization endpoint with the standard parameters and `extra`.
std::string AuthCodeURL(const ClientSettings& c, const std::string& state,
                        const std::vector<std::pair<std::string, std::string>>& extra);

// Posts a grant to the token endpoint: the client's identifier and secret in
// HTTP Basic first, then as form fields when the endpoint refuses the client.
TokenResult RequestToken(Http& http, const ClientSettings& c, std::vector<std::pair<std::string, std::string>> form,
                         const Context& ctx);

// Checks the token's signature against the provider's published keys (RS256),
// its issuer, audience, expiry and not-before time.
Result<IdToken> VerifyIdToken(Http& http, Crypto& crypto, Clock& clock, const Provider& provider,
                              const std::string& client_id, const std::string& raw, const Context& ctx);

// Encoding helpers shared with the flow and its tests.
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);
std::string Base64Encode(std::string_view bytes);
std::string QueryEscape(std::string_view s);
// name=value pairs of a query or form body, decoded, in their order.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);
std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vk::auth
