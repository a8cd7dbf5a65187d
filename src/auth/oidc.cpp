#include "auth/oidc.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "base/url.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/http.h"

namespace vk::auth {
namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode64(std::string_view bytes, bool url) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  auto put = [&](unsigned v) {
    char c = kB64[v & 63];
    if (url && c == '+') c = '-';
    if (url && c == '/') c = '_';
    out += c;
  };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    put(v >> 18), put(v >> 12), put(v >> 6), put(v);
  }
  if (bytes.size() - i == 1) {
    unsigned v = at(i) << 16;
    put(v >> 18), put(v >> 12);
    if (!url) out += "==";
  } else if (bytes.size() - i == 2) {
    unsigned v = at(i) << 16 | at(i + 1) << 8;
    put(v >> 18), put(v >> 12), put(v >> 6);
    if (!url) out += '=';
  }
  return out;
}

bool HttpOk(int status) { return status >= 200 && status < 300; }

Result<HttpResponse> Get(Http& http, const std::string& url, const Context& ctx) {
  HttpRequest req;
  req.url = url;
  req.headers = {{"Accept", "application/json"}};
  req.deadline = ctx.deadline;
  req.stop = ctx.stop;
  return http.Send(req);
}

// A string member, or empty when absent or null; another type is an error.
Result<std::string> StringField(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::string();
  if (!it->is_string()) return Fail(Strf("%s is not a string", Quote(key).c_str()));
  return it->get<std::string>();
}

// The time members of the claims are NumericDate seconds.
std::optional<double> SecondsField(const Json& claims, const char* key) {
  auto it = claims.find(key);
  if (it == claims.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Result<RsaPublicKey> RsaKey(const Json& jwk) {
  auto n = Base64UrlDecode(jwk.value("n", std::string()));
  auto e = Base64UrlDecode(jwk.value("e", std::string()));
  if (!n || !e || n->empty() || e->empty()) return Fail("a key of the provider's key set is malformed");
  return RsaPublicKey{*n, *e};
}

std::string TokenErrorText(const std::string& code, const std::string& description, int status) {
  if (code.empty()) return Strf("the token endpoint answered with status %d", status);
  if (description.empty()) return code;
  return code + ": " + description;
}

Json ParseTokenBody(const HttpResponse& res) {
  if (IStartsWith(res.content_type, "application/x-www-form-urlencoded") ||
      IStartsWith(res.content_type, "text/plain")) {
    Json doc = Json::object();
    for (auto& [k, v] : ParseQuery(res.body))
      if (!doc.contains(k)) doc[k] = v;
    return doc;
  }
  return Json::parse(res.body, nullptr, false);
}

TokenResult TokenRoundTrip(Http& http, const ClientSettings& c, std::vector<std::pair<std::string, std::string>> form,
                           bool basic, const Context& ctx) {
  HttpRequest req;
  req.method = "POST";
  req.url = c.token_url;
  req.deadline = ctx.deadline;
  req.stop = ctx.stop;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  if (basic) {
    req.headers.emplace_back("Authorization",
                             "Basic " + Base64Encode(QueryEscape(c.client_id) + ":" + QueryEscape(c.client_secret)));
  } else {
    form.emplace_back("client_id", c.client_id);
    if (!c.client_secret.empty()) form.emplace_back("client_secret", c.client_secret);
  }
  req.body = EncodeForm(form);
  auto res = http.Send(req);
  if (!res) return std::unexpected(TokenError{res.error(), {}});
  Json doc = ParseTokenBody(*res);
  std::string code, description;
  if (doc.is_object()) {
    if (auto e = doc.find("error"); e != doc.end() && e->is_string()) code = e->get<std::string>();
    if (auto d = doc.find("error_description"); d != doc.end() && d->is_string()) description = d->get<std::string>();
  }
  if (!HttpOk(res->status) || !code.empty())
    return std::unexpected(TokenError{Error{TokenErrorText(code, description, res->status)}, code, res->status});
  if (!doc.is_object()) return std::unexpected(TokenError{Error{"the token endpoint's answer is not JSON"}, {}});
  Tokens t;
  t.raw = doc;
  auto text = [&](const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  t.access_token = text("access_token");
  t.token_type = text("token_type");
  t.refresh_token = text("refresh_token");
  if (t.access_token.empty()) return std::unexpected(TokenError{Error{"the token response holds no access_token"}, {}});
  return t;
}

bool RefusesClient(const TokenError& e) {
  return e.status == 401 || e.oauth_code == "invalid_client" || e.oauth_code == "unauthorized_client";
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) { return Encode64(bytes, true); }
std::string Base64Encode(std::string_view bytes) { return Encode64(bytes, false); }

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '-')
      v = 62;
    else if (ch == '_')
      v = 63;
    else
      return std::nullopt;
    acc = acc << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  if (bits >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
  auto unescape = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      out.emplace_back(unescape(pair.substr(0, eq)), eq == std::string_view::npos ? "" : unescape(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += QueryEscape(k) + "=" + QueryEscape(v);
  }
  return out;
}

vk::Status CheckEndpoint(std::string_view url) {
  if (url::Host(url).empty()) return Fail(Strf("%s is not an http or https address", Quote(url).c_str()));
  if (url::SecureOrLoopback(url)) return {};
  return Fail(Strf("%s must be an https address", Quote(url).c_str()));
}

Result<Provider> Discover(Http& http, const std::string& issuer, const Context& ctx) {
  TRY_STATUS(CheckEndpoint(issuer));
  std::string base = issuer;
  while (base.ends_with('/')) base.pop_back();
  auto res = TRY(Get(http, base + "/.well-known/openid-configuration", ctx));
  if (res.status != 200) return Fail(Strf("the provider's configuration answered with status %d", res.status));
  Json doc = Json::parse(res.body, nullptr, false);
  if (!doc.is_object()) return Fail("the provider's configuration is not a JSON object");
  Provider p;
  auto field = [&](const char* key, std::string& into) -> Status {
    auto v = StringField(doc, key);
    if (!v) return Fail("the provider's configuration: " + v.error().message);
    into = *v;
    return {};
  };
  TRY_STATUS(field("issuer", p.issuer));
  TRY_STATUS(field("authorization_endpoint", p.authorization_endpoint));
  TRY_STATUS(field("device_authorization_endpoint", p.device_authorization_endpoint));
  TRY_STATUS(field("token_endpoint", p.token_endpoint));
  TRY_STATUS(field("jwks_uri", p.jwks_uri));
  if (p.issuer != issuer)
    return Fail(Strf("the provider's issuer %s differs from the configured %s", Quote(p.issuer).c_str(),
                     Quote(issuer).c_str()));
  for (const std::string* url : {&p.authorization_endpoint, &p.token_endpoint, &p.jwks_uri}) {
    if (url->empty()) return Fail("the provider's configuration lacks an endpoint");
    TRY_STATUS(CheckEndpoint(*url));
  }
  return p;
}

std::string AuthCodeURL(const ClientSettings& c, const std::string& state,
                        const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string scopes;
  for (const auto& s : c.scopes) scopes += (scopes.empty() ? "" : " ") + s;
  std::vector<std::pair<std::string, std::string>> q = {{"response_type", "code"}, {"client_id", c.client_id}};
  if (!c.redirect_uri.empty()) q.emplace_back("redirect_uri", c.redirect_uri);
  if (!scopes.empty()) q.emplace_back("scope", scopes);
  if (!state.empty()) q.emplace_back("state", state);
  for (const auto& p : extra) q.push_back(p);
  std::string url = c.auth_url;
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url + EncodeForm(q);
}

TokenResult RequestToken(Http& http, const ClientSettings& c, std::vector<std::pair<std::string, std::string>> form,
                         const Context& ctx) {
  if (auto ok = CheckEndpoint(c.token_url); !ok) return std::unexpected(TokenError{ok.error(), {}});
  auto first = TokenRoundTrip(http, c, form, true, ctx);
  if (first || first.error().status == 0) return first;  // a transport failure would come back the same
  auto second = TokenRoundTrip(http, c, std::move(form), false, ctx);
  // When the form fields are refused as a way to authenticate, the endpoint
  // wants HTTP Basic, and what it said to that is the answer: a passing
  // failure must not turn into "invalid_client" from the wrong form.
  if (!second && RefusesClient(second.error()) && !RefusesClient(first.error())) return first;
  return second;
}

Result<IdToken> VerifyIdToken(Http& http, Crypto& crypto, Clock& clock, const Provider& provider,
                              const std::string& client_id, const std::string& raw, const Context& ctx) {
  auto dot1 = raw.find('.');
  auto dot2 = dot1 == std::string::npos ? dot1 : raw.find('.', dot1 + 1);
  if (dot2 == std::string::npos || raw.find('.', dot2 + 1) != std::string::npos)
    return Fail("malformed token: it must have three parts");
  std::string_view text = raw;
  auto header_bytes = Base64UrlDecode(text.substr(0, dot1));
  auto payload_bytes = Base64UrlDecode(text.substr(dot1 + 1, dot2 - dot1 - 1));
  auto signature = Base64UrlDecode(text.substr(dot2 + 1));
  if (!header_bytes || !payload_bytes || !signature) return Fail("malformed token: a part is not base64url");
  Json header = Json::parse(*header_bytes, nullptr, false);
  Json claims = Json::parse(*payload_bytes, nullptr, false);
  if (!header.is_object() || !claims.is_object()) return Fail("malformed token: a part is not a JSON object");
  std::string alg = header.value("alg", std::string());
  if (alg != "RS256") return Fail(Strf("unsupported signing algorithm %s", Quote(alg).c_str()));
  std::string kid = header.contains("kid") && header["kid"].is_string() ? header["kid"].get<std::string>() : "";

  // The key set is fetched for each token, so a rotated key is always seen.
  auto res = TRY(Get(http, provider.jwks_uri, ctx));
  if (res.status != 200) return Fail(Strf("fetching the provider's keys: status %d", res.status));
  Json set = Json::parse(res.body, nullptr, false);
  if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array())
    return Fail("the provider's key set is malformed");
  std::string_view signed_part = text.substr(0, dot2);
  bool verified = false;
  for (const Json& jwk : set["keys"]) {
    if (!jwk.is_object() || jwk.value("kty", std::string()) != "RSA") continue;
    if (!kid.empty() && jwk.value("kid", std::string()) != kid) continue;
    if (jwk.contains("use") && jwk["use"] != "sig") continue;
    if (jwk.contains("alg") && jwk["alg"] != "RS256") continue;
    auto key = RsaKey(jwk);
    if (!key) continue;
    auto ok = crypto.VerifyRs256(*key, signed_part, *signature);
    if (!ok) return Fail(ok.error());
    if (*ok) {
      verified = true;
      break;
    }
  }
  if (!verified) return Fail("the signature is not made by a key of the provider");

  std::string iss = claims.contains("iss") && claims["iss"].is_string() ? claims["iss"].get<std::string>() : "";
  if (iss != provider.issuer)
    return Fail(Strf("issued by %s, expected %s", Quote(iss).c_str(), Quote(provider.issuer).c_str()));
  bool audience = false;
  if (auto aud = claims.find("aud"); aud != claims.end()) {
    if (aud->is_string()) audience = *aud == client_id;
    if (aud->is_array())
      audience = std::any_of(aud->begin(), aud->end(), [&](const Json& a) { return a.is_string() && a == client_id; });
  }
  if (!audience) return Fail(Strf("the token is not meant for the client %s", Quote(client_id).c_str()));
  double now = static_cast<double>(clock.Now().UnixNanos()) / 1e9;
  auto exp = SecondsField(claims, "exp");
  if (!exp || now > *exp) return Fail("the token has expired");
  // A minute of leeway for a provider whose clock runs ahead.
  if (auto nbf = SecondsField(claims, "nbf"); nbf && now + 60 < *nbf) return Fail("the token is not valid yet");

  IdToken t;
  t.subject = claims.contains("sub") && claims["sub"].is_string() ? claims["sub"].get<std::string>() : "";
  t.nonce = claims.contains("nonce") && claims["nonce"].is_string() ? claims["nonce"].get<std::string>() : "";
  t.claims = std::move(claims);
  return t;
}

}  // namespace vk::auth
