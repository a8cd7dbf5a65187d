#pragma once
// The optional sign-in: where its configuration comes from, who is signed in,
// and whether the gated operations may run.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vk {
struct Sys;
}

namespace vk::auth {

using json = nlohmann::ordered_json;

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
json to_json(const Config& c);

// The defaults: the Google issuer and the client identifier and secret fixed
// when the program was built.
Config DefaultConfig();

struct User {
  std::string subject;
  std::string name;
  std::string email;
  std::string picture;
};
json to_json(const User& u);

struct Status {
  bool configured = false;
  std::optional<User> user;
  std::string config_path;
  std::string error;  // left out when empty
};
json to_json(const Status& s);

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

class Manager {
 public:
  using OpenURL = std::function<void(const std::string& url)>;

  // Nobody signed in, no restore error, no pending sign-in.
  Manager(Config cfg, std::optional<Error> cfg_err, OpenURL open, std::string config_path);

  auth::Status Status() const;
  // True when sign-in is not configured or a user is signed in.
  bool Allowed() const;
  // The issuer, less its trailing slashes, is Google's.
  bool isGoogle() const;

  const Config& config() const { return cfg_; }
  // Holds the signed-in user, or forgets it (sign-in, restore and sign-out).
  void set_user(std::optional<User> user);

 private:
  mutable std::mutex mu_;
  const Config cfg_;
  const std::optional<Error> cfg_err_;
  std::optional<User> user_;
  std::string restore_err_;
  std::function<void()> cancel_;
  OpenURL open_;
  const std::string config_path_;
};

std::unique_ptr<Manager> NewManager(Config cfg, std::optional<Error> cfg_err, Manager::OpenURL open,
                                    std::string config_path);

}  // namespace vk::auth
