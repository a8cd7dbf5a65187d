#include <charconv>
#include <optional>
#include <set>

#include "base/json.h"
#include "base/text.h"
#include "drivers/drivers.h"
#include "platform/commands.h"

namespace vk::drivers {

using automation::Apartment;
using automation::Arg;
using automation::Object;

namespace {

constexpr std::int64_t kSucceeded = 2;
constexpr std::int64_t kSucceededWithErrors = 3;

bool Succeeded(std::int64_t code) { return code == kSucceeded || code == kSucceededWithErrors; }

Command PowerShell(const char* script, std::chrono::milliseconds limit) {
  Command c;
  c.program = "powershell.exe";
  c.args = {"-NoProfile", "-NonInteractive", "-Command", script};
  c.timeout = limit;
  return c;
}

}  // namespace

namespace {

// The sequence number of the newest restore point (0: none), or nothing when it cannot be read.
std::optional<std::int64_t> NewestRestorePoint(const Sys& sys) {
  auto r = sys.commands->Run(PowerShell(kNewestRestorePointScript, kRestorePointQueryLimit));
  if (!r || r->timed_out || r->exit_code != 0) return std::nullopt;
  std::string_view text = TrimSpace(r->output);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

RestorePoint CreateRestorePoint(const Sys& sys) {
  if (!sys.commands) return {};
  auto before = NewestRestorePoint(sys);
  // The runner kills PowerShell and what it started once the limit has passed.
  auto r = sys.commands->Run(PowerShell(kRestorePointScript, kRestorePointLimit));
  if (!r || r->timed_out || r->exit_code != 0) return {};
  auto after = NewestRestorePoint(sys);
  if (!before || !after) return {};
  if (*after > *before) return {true, {}};
  if (*after == *before && *after != 0) return {false, kRecentRestorePoint};
  return {};
}

bool OnMeteredConnection(const Sys& sys) {
  if (!sys.commands) return false;
  auto r = sys.commands->Run(PowerShell(kMeteredScript, kMeteredLimit));
  if (!r || r->timed_out || r->exit_code != 0) return false;
  std::string_view cost = TrimSpace(r->output);
  return cost == "2" || cost == "3";
}

Installation InstallUpdates(const Sys& sys, const std::vector<std::string>& ids, const ProgressHook& progress) {
  auto report = [&](const char* stage, std::size_t count) {
    if (progress) progress(Progress{stage, static_cast<std::int64_t>(count)});
  };
  Installation out;
  InstallResult& result = out.result;
  report("restore", ids.size());
  RestorePoint restore = CreateRestorePoint(sys);
  result.restore_point = restore.made;
  result.restore_note = std::move(restore.note);

  // An update whose identity cannot be read has an empty id; asking for "" picks nothing.
  std::set<std::string> wanted;
  for (const auto& id : ids)
    if (!id.empty()) wanted.insert(id);

  out.status = WithCOM(sys, [&](Apartment& apartment, Object& session) -> Status {
    // Only what Windows Update offers now can be installed, whatever the page was shown.
    ObjectPtr found = TRY(Search(session));
    ObjectPtr chosen = TRY(apartment.Create("Microsoft.Update.UpdateColl"));
    std::vector<std::string> titles;  // index i of the collection is titles[i]
    TRY_STATUS(EachUpdate(*found, [&](Object& update) {
      if (!wanted.contains(UpdateID(update))) return;
      std::string title = GetString(update, "Title");
      if (!GetBool(update, "EulaAccepted")) {
        result.skipped.push_back(std::move(title));
        return;
      }
      if (chosen->Call("Add", {Arg{static_cast<const Object*>(&update)}})) titles.push_back(std::move(title));
    }));
    if (titles.empty()) return {};

    report("download", titles.size());
    ObjectPtr downloader = TRY(CallDispatch(session, "CreateUpdateDownloader"));
    TRY_STATUS(downloader->Put("Updates", Arg{static_cast<const Object*>(chosen.get())}));
    auto downloaded = downloader->Call("Download");
    if (!downloaded) return Fail(FriendlyWUError("Download failed", downloaded.error()));
    ObjectPtr download = TRY(automation::ObjectOf(std::move(downloaded), "Download"));
    std::int64_t code = GetInt(*download, "ResultCode");
    if (!Succeeded(code))
      return Fail(
          Strf("Windows Update couldn't download the drivers (result code %lld). Check your connection and "
               "try again",
               static_cast<long long>(code)));

    report("install", titles.size());
    ObjectPtr installer = TRY(CallDispatch(session, "CreateUpdateInstaller"));
    TRY_STATUS(installer->Put("Updates", Arg{static_cast<const Object*>(chosen.get())}));
    auto installed = installer->Call("Install");
    if (!installed) return Fail(FriendlyWUError("Install failed", installed.error()));
    ObjectPtr install = TRY(automation::ObjectOf(std::move(installed), "Install"));
    result.reboot_required = GetBool(*install, "RebootRequired");
    for (std::size_t i = 0; i < titles.size(); ++i) {
      auto each = CallDispatch(*install, "GetUpdateResult", {Arg{static_cast<std::int64_t>(i)}});
      if (each && Succeeded(GetInt(**each, "ResultCode"))) {
        result.installed.push_back(titles[i]);
      } else {
        result.failed.push_back(titles[i]);
      }
    }
    return {};
  });
  return out;
}

Json ToJson(const InstallResult& r) {
  Json j;
  j["installed"] = ListOrNull(r.installed);
  j["failed"] = ListOrNull(r.failed);
  j["skipped"] = ListOrNull(r.skipped);
  j["rebootRequired"] = r.reboot_required;
  j["restorePoint"] = r.restore_point;
  if (!r.restore_note.empty()) j["restoreNote"] = r.restore_note;
  return j;
}

Json ToJson(const Progress& p) {
  Json j;
  j["stage"] = p.stage;
  j["count"] = p.count;
  return j;
}

}  // namespace vk::drivers
