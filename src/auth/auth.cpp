#include "auth/auth.h"

#include "appdir/appdir.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/sys.h"

#ifndef VESKARI_DEFAULT_CLIENT_ID
#define VESKARI_DEFAULT_CLIENT_ID ""
#endif
#ifndef VESKARI_DEFAULT_CLIENT_SECRET
#define VESKARI_DEFAULT_CLIENT_SECRET ""
#endif

namespace vk::auth {
namespace {

const char* Kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "true or false";
    case Json::value_t::null:
      return "null";
    default:
      return "a number";
  }
}

std::optional<std::string> ReadString(const Json& v, const char* key, std::string& into) {
  if (v.is_null()) return std::nullopt;  // keeps the field as it was
  if (!v.is_string()) return Strf("%s: expected a string, got %s", key, Kind(v));
  into = v.get<std::string>();
  return std::nullopt;
}

// The parser's own words, without the library's error-number prefix.
std::string ParserMessage(const std::exception& e) {
  std::string text = e.what();
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// The first non-empty variable of the pair, if any.
std::optional<std::string> FirstSet(const Env& env, const char* name, const char* legacy) {
  for (const char* n : {name, legacy}) {
    std::string v = env.Get(n);
    if (!v.empty()) return v;
  }
  return std::nullopt;
}

}  // namespace

Json ToJson(const Config& c) {
  Json j{{"issuer", c.issuer}, {"clientId", c.client_id}};
  if (!c.client_secret.empty()) j["clientSecret"] = c.client_secret;
  if (!c.scopes.empty()) j["scopes"] = c.scopes;
  return j;
}

Json ToJson(const User& u) {
  return Json{{"subject", u.subject}, {"name", u.name}, {"email", u.email}, {"picture", u.picture}};
}

Json ToJson(const SignInStatus& s) {
  Json j{
      {"configured", s.configured}, {"user", s.user ? ToJson(*s.user) : Json(nullptr)}, {"configPath", s.config_path}};
  if (!s.error.empty()) j["error"] = s.error;
  return j;
}

Config DefaultConfig() {
  Config c;
  c.client_id = VESKARI_DEFAULT_CLIENT_ID;
  c.client_secret = VESKARI_DEFAULT_CLIENT_SECRET;
  return c;
}

std::string ConfigPath(const Sys& sys) { return path::Join({appdir::Dir(sys), "auth.json"}); }

std::optional<std::string> ParseConfig(std::string_view text, Config& cfg) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return ParserMessage(e);
  }
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object()) return Strf("expected a JSON object, got %s", Kind(doc));
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    std::optional<std::string> err;
    if (IEquals(key, "issuer")) {
      err = ReadString(v, "issuer", cfg.issuer);
    } else if (IEquals(key, "clientId")) {
      err = ReadString(v, "clientId", cfg.client_id);
    } else if (IEquals(key, "clientSecret")) {
      err = ReadString(v, "clientSecret", cfg.client_secret);
    } else if (IEquals(key, "scopes")) {
      if (v.is_null()) {
        cfg.scopes.clear();
      } else if (!v.is_array()) {
        err = Strf("scopes: expected a list of strings, got %s", Kind(v));
      } else {
        std::vector<std::string> scopes;
        for (const auto& s : v) {
          if (!s.is_string()) {
            err = Strf("scopes: expected a list of strings, got %s in it", Kind(s));
            break;
          }
          scopes.push_back(s.get<std::string>());
        }
        if (!err) cfg.scopes = std::move(scopes);
      }
    }
    if (err) return err;
  }
  return std::nullopt;
}

Loaded LoadConfig(const Sys& sys) {
  Loaded out{DefaultConfig(), std::nullopt};
  std::string file = ConfigPath(sys);
  auto text = sys.files->ReadFile(file);
  if (!text && !NotFound(text.error())) {
    out.error = text.error();
    return out;
  }
  if (text) {
    if (auto err = ParseConfig(*text, out.config)) {
      out.error = Error{Strf("%s: %s", file.c_str(), err->c_str())};
      return out;
    }
  }
  const Env& env = *sys.env;
  if (auto v = FirstSet(env, "VESKARI_OIDC_ISSUER", "CORVANE_OIDC_ISSUER")) out.config.issuer = *v;
  if (auto v = FirstSet(env, "VESKARI_OIDC_CLIENT_ID", "CORVANE_OIDC_CLIENT_ID")) out.config.client_id = *v;
  if (auto v = FirstSet(env, "VESKARI_OIDC_CLIENT_SECRET", "CORVANE_OIDC_CLIENT_SECRET")) out.config.client_secret = *v;
  out.config.issuer = std::string(TrimSpace(out.config.issuer));
  out.config.client_id = std::string(TrimSpace(out.config.client_id));
  return out;
}

Manager::Manager(Config cfg, std::optional<Error> cfg_err, OpenURL open, std::string config_path, Sys sys,
                 Deadlines deadlines)
    : cfg_(std::move(cfg)),
      cfg_err_(std::move(cfg_err)),
      open_(std::move(open)),
      config_path_(std::move(config_path)),
      sys_(sys),
      deadlines_(deadlines) {}

Manager::~Manager() = default;

SignInStatus Manager::GetStatus() const {
  std::lock_guard lock(mu_);
  SignInStatus s;
  s.configured = cfg_.Enabled();
  s.user = user_;
  s.config_path = config_path_;
  s.error = cfg_err_ ? cfg_err_->message : restore_err_;
  return s;
}

bool Manager::Allowed() const {
  std::lock_guard lock(mu_);
  return !cfg_.Enabled() || user_.has_value();
}

bool Manager::IsGoogle() const {
  std::string_view issuer = cfg_.issuer;
  while (issuer.ends_with('/')) issuer.remove_suffix(1);
  return issuer == kGoogleIssuer;
}

void Manager::SetUser(std::optional<User> user) {
  std::lock_guard lock(mu_);
  user_ = std::move(user);
}

std::unique_ptr<Manager> NewManager(Config cfg, std::optional<Error> cfg_err, Manager::OpenURL open,
                                    std::string config_path, Sys sys, Deadlines deadlines) {
  return std::make_unique<Manager>(std::move(cfg), std::move(cfg_err), std::move(open), std::move(config_path), sys,
                                   deadlines);
}

}  // namespace vk::auth
