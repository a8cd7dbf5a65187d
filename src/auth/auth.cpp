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

const char* kind(const json& v) {
  switch (v.type()) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "true or false";
    case json::value_t::null: return "null";
    default: return "a number";
  }
}

std::optional<std::string> read_string(const json& v, const char* key, std::string& into) {
  if (v.is_null()) return std::nullopt;  // keeps the field as it was
  if (!v.is_string()) return strf("%s: expected a string, got %s", key, kind(v));
  into = v.get<std::string>();
  return std::nullopt;
}

// The parser's own words, without the library's error-number prefix.
std::string parser_message(const std::exception& e) {
  std::string text = e.what();
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// The first non-empty variable of the pair, if any.
std::optional<std::string> first_set(const Env& env, const char* name, const char* legacy) {
  for (const char* n : {name, legacy}) {
    std::string v = env.get(n);
    if (!v.empty()) return v;
  }
  return std::nullopt;
}

}  // namespace

json to_json(const Config& c) {
  json j{{"issuer", c.issuer}, {"clientId", c.client_id}};
  if (!c.client_secret.empty()) j["clientSecret"] = c.client_secret;
  if (!c.scopes.empty()) j["scopes"] = c.scopes;
  return j;
}

json to_json(const User& u) {
  return json{{"subject", u.subject}, {"name", u.name}, {"email", u.email}, {"picture", u.picture}};
}

json to_json(const Status& s) {
  json j{{"configured", s.configured}, {"user", s.user ? to_json(*s.user) : json(nullptr)}, {"configPath", s.config_path}};
  if (!s.error.empty()) j["error"] = s.error;
  return j;
}

Config DefaultConfig() {
  Config c;
  c.client_id = VESKARI_DEFAULT_CLIENT_ID;
  c.client_secret = VESKARI_DEFAULT_CLIENT_SECRET;
  return c;
}

std::string ConfigPath(const Sys& sys) { return path::join({appdir::Dir(sys), "auth.json"}); }

std::optional<std::string> ParseConfig(std::string_view text, Config& cfg) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return parser_message(e);
  }
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object()) return strf("expected a JSON object, got %s", kind(doc));
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    std::optional<std::string> err;
    if (iequals(key, "issuer")) {
      err = read_string(v, "issuer", cfg.issuer);
    } else if (iequals(key, "clientId")) {
      err = read_string(v, "clientId", cfg.client_id);
    } else if (iequals(key, "clientSecret")) {
      err = read_string(v, "clientSecret", cfg.client_secret);
    } else if (iequals(key, "scopes")) {
      if (v.is_null()) {
        cfg.scopes.clear();
      } else if (!v.is_array()) {
        err = strf("scopes: expected a list of strings, got %s", kind(v));
      } else {
        std::vector<std::string> scopes;
        for (const auto& s : v) {
          if (!s.is_string()) {
            err = strf("scopes: expected a list of strings, got %s in it", kind(s));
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
  auto text = sys.files->read_file(file);
  if (!text && !not_found(text.error())) {
    out.error = text.error();
    return out;
  }
  if (text) {
    if (auto err = ParseConfig(*text, out.config)) {
      out.error = Error{strf("%s: %s", file.c_str(), err->c_str())};
      return out;
    }
  }
  const Env& env = *sys.env;
  if (auto v = first_set(env, "VESKARI_OIDC_ISSUER", "CORVANE_OIDC_ISSUER")) out.config.issuer = *v;
  if (auto v = first_set(env, "VESKARI_OIDC_CLIENT_ID", "CORVANE_OIDC_CLIENT_ID")) out.config.client_id = *v;
  if (auto v = first_set(env, "VESKARI_OIDC_CLIENT_SECRET", "CORVANE_OIDC_CLIENT_SECRET")) out.config.client_secret = *v;
  out.config.issuer = std::string(trim_space(out.config.issuer));
  out.config.client_id = std::string(trim_space(out.config.client_id));
  return out;
}

Manager::Manager(Config cfg, std::optional<Error> cfg_err, OpenURL open, std::string config_path, Sys sys)
    : cfg_(std::move(cfg)),
      cfg_err_(std::move(cfg_err)),
      open_(std::move(open)),
      config_path_(std::move(config_path)),
      sys_(sys) {}

Manager::~Manager() = default;

auth::Status Manager::Status() const {
  std::lock_guard lock(mu_);
  auth::Status s;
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

bool Manager::isGoogle() const {
  std::string_view issuer = cfg_.issuer;
  while (issuer.ends_with('/')) issuer.remove_suffix(1);
  return issuer == kGoogleIssuer;
}

void Manager::set_user(std::optional<User> user) {
  std::lock_guard lock(mu_);
  user_ = std::move(user);
}

std::unique_ptr<Manager> NewManager(Config cfg, std::optional<Error> cfg_err, Manager::OpenURL open,
                                    std::string config_path, Sys sys) {
  return std::make_unique<Manager>(std::move(cfg), std::move(cfg_err), std::move(open), std::move(config_path), sys);
}

}  // namespace vk::auth
