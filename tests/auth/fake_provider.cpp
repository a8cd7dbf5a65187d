#include "auth/fake_provider.h"

#include "platform/crypto.h"
#include "platform/native.h"
#include "support/http_client.h"

namespace vk::test {

using auth::Base64Encode;
using auth::Base64UrlEncode;
using auth::ParseQuery;

namespace {

std::map<std::string, std::string> ToMap(std::string_view query) {
  std::map<std::string, std::string> m;
  for (auto& [k, v] : ParseQuery(query)) m.emplace(k, v);
  return m;
}

ServerResponse JsonResponse(int status, const Json& body) { return {status, "application/json", body.dump()}; }

ServerResponse OAuthError(int status, const std::string& code) {
  return JsonResponse(status, {{"error", code}, {"error_description", "refused by the test provider"}});
}

std::string B64u(const std::string& s) { return Base64UrlEncode(s); }

}  // namespace

FakeProvider::FakeProvider(Clock& clock, std::string client_id, std::string client_secret)
    : clock_(clock),
      client_id_(std::move(client_id)),
      client_secret_(std::move(client_secret)),
      server_([this](const ServerRequest& r) { return Handle(r); }) {}

void FakeProvider::AcceptRefresh(const std::string& token) {
  std::lock_guard lock(mu_);
  refresh_.insert(token);
}

std::vector<FakeProvider::TokenCall> FakeProvider::TokenCalls() {
  std::lock_guard lock(mu_);
  return token_calls_;
}
std::vector<std::string> FakeProvider::Opened() {
  std::lock_guard lock(mu_);
  return opened_;
}
std::map<std::string, std::string> FakeProvider::LastQuery() {
  std::lock_guard lock(mu_);
  if (opened_.empty()) return {};
  const std::string& url = opened_.back();
  return ToMap(std::string_view(url).substr(url.find('?') + 1));
}
std::string FakeProvider::LastCallbackBody() {
  std::lock_guard lock(mu_);
  return callback_body_;
}
int FakeProvider::LastCallbackStatus() {
  std::lock_guard lock(mu_);
  return callback_status_;
}
int FakeProvider::Requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

Json FakeProvider::Claims(const std::string& nonce) {
  std::int64_t now = clock_.Now().UnixNanos() / 1'000'000'000;
  Json c = {{"iss", Issuer()}, {"aud", client_id_}, {"iat", now}, {"exp", now + 3600}};
  for (auto& [k, v] : claims.items()) c[k] = v;
  if (!nonce.empty()) c["nonce"] = nonce;
  for (auto& [k, v] : claim_overrides.items()) {
    if (v.is_null())
      c.erase(k);
    else
      c[k] = v;
  }
  return c;
}

std::string FakeProvider::MintIdToken(const Json& extra, const std::string& nonce) {
  Json c = Claims(nonce);
  for (auto& [k, v] : extra.items()) c[k] = v;
  std::string input = B64u(Json{{"alg", "RS256"}, {"kid", "k1"}, {"typ", "JWT"}}.dump()) + "." + B64u(c.dump());
  return input + "." + B64u((sign_with_stranger ? stranger_ : key_).Sign(input));
}

void FakeProvider::Open(const std::string& url) {
  {
    std::lock_guard lock(mu_);
    opened_.push_back(url);
  }
  auto q = LastQuery();
  if (browser == Browser::Nothing) return;
  std::string redirect = q["redirect_uri"];
  // "http://127.0.0.1:<port>/callback"
  auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
  auto call = [&](const std::string& query) {
    auto res = HttpRequest(port, "GET", "/callback?" + query);
    std::lock_guard lock(mu_);
    callback_status_ = res.status;
    callback_body_ = res.body;
  };
  std::string state = "state=" + auth::QueryEscape(q["state"]);
  switch (browser) {
    case Browser::Deny:
      return call("error=access_denied&" + state);
    case Browser::NoState:
      return call("code=abc");
    case Browser::WrongStateThenApprove:
      call("code=abc&state=stale");
      break;
    default:
      break;
  }
  std::string code;
  {
    std::lock_guard lock(mu_);
    code = "code-" + std::to_string(++serial_);
    codes_[code] = Grant{q["nonce"], q["code_challenge"], redirect};
  }
  // Only the first accepted callback counts; a later one must not change the outcome.
  if (browser == Browser::WrongStateThenApprove) {
    call("code=" + code + "&" + state);
    return;
  }
  call("code=" + code + "&" + state);
}

ServerResponse FakeProvider::Handle(const ServerRequest& r) {
  {
    std::lock_guard lock(mu_);
    ++requests_;
  }
  std::string path = r.target.substr(0, r.target.find('?'));
  if (path == "/.well-known/openid-configuration")
    return JsonResponse(200, {{"issuer", Issuer()},
                              {"authorization_endpoint", Issuer() + "/authorize"},
                              {"token_endpoint", Issuer() + "/token"},
                              {"jwks_uri", Issuer() + "/jwks"},
                              {"id_token_signing_alg_values_supported", {"RS256"}}});
  if (path == "/jwks")
    return JsonResponse(200, {{"keys",
                               {{{"kty", "RSA"},
                                 {"kid", "k1"},
                                 {"use", "sig"},
                                 {"alg", "RS256"},
                                 {"n", B64u(key_.Modulus())},
                                 {"e", B64u(key_.Exponent())}}}}});
  if (path == "/token" && r.method == "POST") {
    ServerResponse res = Token(r);
    std::lock_guard lock(mu_);
    token_calls_.back().status = res.status;
    return res;
  }
  return {404, "text/plain", "not found"};
}

ServerResponse FakeProvider::Token(const ServerRequest& r) {
  auto form = ToMap(r.body);
  std::string authorization = r.headers.contains("authorization") ? r.headers.at("authorization") : "";
  {
    std::lock_guard lock(mu_);
    token_calls_.push_back({form, authorization, 0});
  }
  std::string expected_basic =
      "Basic " + Base64Encode(auth::QueryEscape(client_id_) + ":" + auth::QueryEscape(client_secret_));
  bool authenticated = client_auth == ClientAuth::Basic ? authorization == expected_basic
                                                        : authorization.empty() && form["client_id"] == client_id_ &&
                                                              form["client_secret"] == client_secret_;
  // As providers differ: one that wants form fields may call a Basic header a bad request.
  if (!authenticated && client_auth == ClientAuth::Form && !authorization.empty())
    return OAuthError(400, "invalid_request");
  if (!authenticated) return OAuthError(401, "invalid_client");

  std::string nonce;
  std::string refresh = "rt-" + std::to_string(++serial_);
  if (form["grant_type"] == "authorization_code") {
    std::lock_guard lock(mu_);
    auto it = codes_.find(form["code"]);
    if (it == codes_.end()) return OAuthError(400, "invalid_grant");
    Grant g = it->second;
    codes_.erase(it);
    auto digest = NativeCrypto().Sha256(form["code_verifier"]);
    std::string challenge =
        Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
    if (challenge != g.challenge || form["redirect_uri"] != g.redirect_uri) return OAuthError(400, "invalid_grant");
    nonce = wrong_nonce ? "another-nonce" : g.nonce;
    refresh_.insert(refresh);
  } else if (form["grant_type"] == "refresh_token") {
    if (!refresh_error.empty()) return OAuthError(400, refresh_error);
    std::lock_guard lock(mu_);
    if (!refresh_.contains(form["refresh_token"])) return OAuthError(400, "invalid_grant");
    refresh = rotate_refresh_to;
    if (!refresh.empty()) refresh_.insert(refresh);
  } else {
    return OAuthError(400, "unsupported_grant_type");
  }
  Json body = {{"access_token", "at-" + std::to_string(serial_)}, {"token_type", "Bearer"}, {"expires_in", 3600}};
  if (!refresh.empty() && !omit_refresh_token) body["refresh_token"] = refresh;
  if (!omit_id_token) body["id_token"] = MintIdToken(Json::object(), nonce);
  return JsonResponse(200, body);
}

}  // namespace vk::test
