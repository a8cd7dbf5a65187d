// The records, the options, the folders left alone and the one search at a time.
#include "duplicates/duplicates.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "oldver/oldver.h"
#include "platform/env.h"

namespace vk::duplicates {
namespace {

// A path in the form folders are compared in.
std::string Comparable(std::string_view p) {
  std::string clean = path::Clean(p);
#ifdef _WIN32
  clean = Lower(clean);
#endif
  return clean;
}

}  // namespace

Json ToJson(const Group& g) {
  Json files = Json::array();
  for (const auto& c : g.files) files.push_back({{"path", c.path}, {"modified", FormatRfc3339(c.modified)}});
  return {{"size", g.size}, {"wasted", g.wasted}, {"files", std::move(files)}};
}

Json ToJson(const Search& s) {
  return {{"path", s.path},
          {"groups", ListOrNull(s.groups)},
          {"wastedBytes", s.wasted_bytes},
          {"filesScanned", s.files_scanned},
          {"bytesRead", s.bytes_read},
          {"partial", s.partial},
          {"skipped", s.skipped}};
}

Json ToJson(const Progress& p) {
  return {{"phase", p.phase},
          {"filesDone", p.files_done},
          {"filesTotal", p.files_total},
          {"bytesDone", p.bytes_done},
          {"bytesTotal", p.bytes_total}};
}

Json ToJson(const Recycled& r) {
  Json refused = Json::array();
  for (const auto& f : r.refused) refused.push_back({{"path", f.path}, {"reason", f.reason}});
  return {{"recycled", r.recycled}, {"freed", r.freed}, {"refused", std::move(refused)}};
}

Result<Options> ParseOptions(const Json& j) {
  Options o;
  if (j.is_null()) return o;
  if (!j.is_object()) return UsageError("the options must be an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "minSize") {
      if (!v.is_number_integer()) return UsageError("option minSize must be a whole number");
      if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) return UsageError("option minSize can't be negative");
      o.min_size = v.get<std::uint64_t>();
    } else if (it.key() == "includeHidden") {
      if (!v.is_boolean()) return UsageError("option includeHidden must be true or false");
      o.include_hidden = v.get<bool>();
    } else {
      return UsageError(Strf("unknown option %s", Quote(it.key()).c_str()));
    }
  }
  return o;
}

Excluded::Excluded(const std::vector<std::string>& folders) {
  for (const auto& f : folders)
    if (path::IsAbs(f)) folders_.push_back(Comparable(f));
  std::sort(folders_.begin(), folders_.end());
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
}

bool Excluded::Is(std::string_view p) const {
  return std::binary_search(folders_.begin(), folders_.end(), Comparable(p));
}

bool Excluded::Holds(std::string_view p) const {
  const std::string c = Comparable(p);
  return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) {
    if (!c.starts_with(f)) return false;
    return c.size() == f.size() || path::IsSeparator(f.back()) || path::IsSeparator(c[f.size()]);
  });
}

Excluded ProgramFolders(const Sys& sys) {
  std::vector<std::string> folders;
  if (sys.env)
    for (const char* name : {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramData"})
      if (std::string v = sys.env->Get(name); !v.empty()) folders.push_back(v);
  // A program that names a drive or a shared root as its place would shut
  // out far more than its own files.
  if (sys.registry)
    for (const auto& e : oldver::Read(*sys.registry))
      if (!e.location.empty() && (!sys.env || oldver::Measurable(*sys.env, e.location))) folders.push_back(e.location);
  return Excluded(folders);
}

std::stop_token Searches::Begin() {
  std::lock_guard lock(mu_);
  if (current_.stop_possible()) current_.request_stop();
  current_ = std::stop_source();
  return current_.get_token();
}

void Searches::Cancel() {
  std::lock_guard lock(mu_);
  if (current_.stop_possible()) current_.request_stop();
}

}  // namespace vk::duplicates
