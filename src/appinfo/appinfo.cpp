#include "appinfo/appinfo.h"

#include <charconv>
#include <sstream>

#include "appdir/appdir.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/sys.h"

#ifndef VESKARI_SITE
#define VESKARI_SITE "https://veskari.app"
#endif

namespace vk::appinfo {

Json ToJson(const Install& i) {
  return Json{{"installed", i.installed},
              {"dir", i.dir},
              {"exe", i.exe},
              {"hasUninstall", i.has_uninstall},
              {"settingsDir", i.settings_dir}};
}

Json ToJson(const AppInfo& a) {
  return Json{{"version", a.version}, {"admin", a.admin}, {"install", ToJson(a.install)}};
}

Json ToJson(const Update& u) {
  return Json{
      {"current", u.current}, {"latest", u.latest}, {"available", u.available}, {"date", u.date}, {"url", u.url}};
}

namespace {

std::string WithoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Only a web address may stand for the site: it is opened by the shell,
// which would also run a program or open a file named there.
bool IsWebAddress(std::string_view s) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (IStartsWith(s, scheme) && s.size() > scheme.size() && s[scheme.size()] != '/') return true;
  }
  return false;
}

}  // namespace

std::string Site(const Env& env) {
  std::string site(TrimSpace(env.Get("VESKARI_SITE")));
  if (!IsWebAddress(site)) site = VESKARI_SITE;
  return WithoutTrailingSlashes(site);
}

std::string DownloadPage(const Env& env) { return Site(env) + "/#download"; }

std::string RegisteredDir(reg::Registry& registry) {
  auto key = registry.Open(reg::Root::LocalMachine, kUninstallKey, reg::kQueryValue);
  if (!key) return {};
  auto dir = (*key)->ReadText("InstallLocation");
  return dir ? *dir : std::string();
}

bool SameFolder(std::string_view registered, std::string_view dir) {
  if (registered.empty()) return false;
  return Lower(path::Clean(registered)) == Lower(path::Clean(dir));
}

Result<Install> Current(const Sys& sys) {
  auto self = TRY(sys.processes->Open(sys.processes->Self()));
  std::string exe = TRY(self->Exe());
  if (auto real = sys.files->RealPath(exe)) exe = std::move(*real);
  Install out;
  out.exe = exe;
  out.dir = path::Dir(exe);
  out.settings_dir = appdir::Dir(sys);
  if (SameFolder(RegisteredDir(*sys.registry), out.dir)) {
    out.installed = true;
    out.has_uninstall = sys.files->Stat(path::Join({out.dir, kUninstaller})).has_value();
  }
  return out;
}

namespace {

// Reads one base-10 integer with an optional sign, as the whole piece.
std::optional<std::int64_t> Integer(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece[0] == '+' || piece[0] == '-')) {
    negative = piece[0] == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

struct Manifest {
  std::string version;
  std::string date;
};

// One JSON value from the start of the text; what follows it is not read.
// Keys are matched without regard to letter case; a later key wins.
std::optional<Manifest> ReadManifest(std::string_view text) {
  Json doc;
  try {
    std::istringstream in{std::string(text)};
    in >> doc;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (doc.is_null()) return Manifest{};
  if (!doc.is_object()) return std::nullopt;
  Manifest m;
  for (const auto& [key, value] : doc.items()) {
    std::string* field = IEquals(key, "version") ? &m.version : IEquals(key, "date") ? &m.date : nullptr;
    if (!field || value.is_null()) continue;
    if (!value.is_string()) return std::nullopt;
    *field = value.get<std::string>();
  }
  return m;
}

}  // namespace

std::vector<std::int64_t> Parts(std::string_view version) {
  version = TrimSpace(version);
  if (version.starts_with('v')) version.remove_prefix(1);
  std::vector<std::int64_t> out;
  for (;;) {
    auto dot = version.find('.');
    auto n = Integer(version.substr(0, dot));
    if (!n) break;
    out.push_back(*n);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return out;
}

bool Newer(std::string_view latest, std::string_view current) {
  auto a = Parts(latest);
  auto b = Parts(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::int64_t x = i < a.size() ? a[i] : 0;
    std::int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

namespace {

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A hop may lead to https; plain http only from a site on this machine (a
// test's) to this machine, so a remote server cannot send the check to the
// user's own local services.
bool SafeHop(std::string_view to, bool site_is_local) {
  std::string_view scheme;
  if (url::Host(to, &scheme).empty()) return false;
  return IEquals(scheme, "https") || (site_is_local && url::SecureOrLoopback(to));
}

}  // namespace

Result<Update> CheckUpdate(const Sys& sys, std::string_view current, std::chrono::milliseconds deadline,
                           std::stop_token stop) {
  HttpRequest req;
  req.url = Site(*sys.env) + "/downloads/version.json";
  req.deadline = std::chrono::steady_clock::now() + deadline;
  req.stop = std::move(stop);
  if (!sys.http) return Fail(kUnreachable);  // a build without a network client
  // The client follows no redirect (sign-in relies on that), so each hop is
  // taken here, under the one deadline, and only to an address as safe.
  const bool site_is_local = url::IsLoopbackHost(url::Host(req.url));
  Result<HttpResponse> res;
  for (int hops = 0;; ++hops) {
    res = sys.http->Send(req);
    if (!res) return Fail(kUnreachable);
    if (!IsRedirect(res->status) || res->location.empty()) break;
    if (hops == kMaxRedirects) return Fail(kTooManyRedirects);
    req.url = url::Resolve(req.url, TrimSpace(res->location));
    if (!SafeHop(req.url, site_is_local)) return Fail(kInsecureRedirect);
  }
  if (res->status != 200) {
    std::string status = std::to_string(res->status);
    if (auto text = StatusText(res->status); !text.empty()) status += " " + std::string(text);
    return Fail(Strf("the update server answered %s", status.c_str()));
  }
  std::string_view body = res->body;
  auto manifest = ReadManifest(body.substr(0, kManifestLimit));
  if (!manifest || manifest->version.empty()) return Fail(kUnreadable);
  Update u;
  u.current = std::string(current);
  u.latest = manifest->version;
  u.available = !Parts(current).empty() && Newer(manifest->version, current);
  u.date = manifest->date;
  u.url = DownloadPage(*sys.env);
  return u;
}

}  // namespace vk::appinfo
