#include "state/state.h"

#include <algorithm>

#include "appdir/appdir.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::state {

std::int64_t Data::DaysSinceTidy(const Time& now) const {
  if (last_tidy.IsZero()) return -1;
  double hours = static_cast<double>(NanosBetween(last_tidy, now)) / 3.6e12;
  return static_cast<std::int64_t>(hours / 24);
}

Json ToJson(const Prefs& p) {
  return Json{{"welcomed", p.welcomed},
              {"reminderDays", p.reminder_days},
              {"daysSinceTidy", p.days_since_tidy},
              {"appearance", p.appearance}};
}

std::string Serialize(const Data& d) {
  Json j{{"lastTidy", FormatRfc3339(d.last_tidy)}, {"reminderDays", d.reminder_days}, {"welcomed", d.welcomed}};
  if (d.appearance != kLight) j["appearance"] = d.appearance;
  std::string text = j.dump(2);
  if (d.cleanup_keep.empty()) return text;
  // Kept paths may be names that are not valid text, which only the lossless
  // writer keeps; the list goes in as the last key, in the same layout.
  text.resize(text.size() - 2);  // the line break and the closing brace
  text += ",\n  \"cleanupKeep\": [";
  for (std::size_t i = 0; i < d.cleanup_keep.size(); ++i)
    text += (i ? ",\n    " : "\n    ") + DumpJson(Json(d.cleanup_keep[i]));
  text += "\n  ]\n}";
  return text;
}

std::optional<Data> Parse(std::string_view text) {
  auto parsed = ParseJson(text);
  if (!parsed) return std::nullopt;
  const Json& j = *parsed;
  Data d{Time{}, 0, false};
  if (j.is_null()) return d;
  if (!j.is_object()) return std::nullopt;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    if (v.is_null()) continue;
    if (IEquals(it.key(), "lastTidy")) {
      if (!v.is_string()) return std::nullopt;
      auto t = ParseRfc3339(v.get<std::string>());
      if (!t) return std::nullopt;
      d.last_tidy = *t;
    } else if (IEquals(it.key(), "reminderDays")) {
      if (v.is_number_integer() && !v.is_number_unsigned()) {
        d.reminder_days = v.get<std::int64_t>();
      } else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        d.reminder_days = static_cast<std::int64_t>(v.get<std::uint64_t>());
      } else {
        return std::nullopt;
      }
    } else if (IEquals(it.key(), "welcomed")) {
      if (!v.is_boolean()) return std::nullopt;
      d.welcomed = v.get<bool>();
    } else if (IEquals(it.key(), "appearance")) {
      // A value this version does not know keeps the default.
      if (v.is_string() && v.get<std::string>() == kMatchSystem) d.appearance = kMatchSystem;
    } else if (IEquals(it.key(), "cleanupKeep")) {
      if (!v.is_array()) return std::nullopt;
      for (const auto& e : v)
        if (e.is_string()) d.cleanup_keep.push_back(e.get<std::string>());
    }
  }
  return d;
}

std::string Path(const Sys& sys) { return path::Join({appdir::Dir(sys), "state.json"}); }

std::unique_ptr<Store> Store::Open(const Sys& sys, std::string path) {
  if (path.empty()) path = state::Path(sys);
  Data data;
  if (auto text = sys.files->ReadFile(path)) {
    if (auto parsed = Parse(*text)) data = *parsed;
  }
  return std::unique_ptr<Store>(new Store(*sys.files, std::move(path), data));
}

Data Store::Get() const {
  std::lock_guard lock(mu_);
  return data_;
}

// The in-memory change stands even when writing fails, and the file is only
// ever replaced whole.
template <class Change>
Status Store::Save(Change change) {
  std::lock_guard lock(mu_);
  change(data_);
  if (!appdir::Known(path_)) return Fail(appdir::kNothingSaved);
  std::string text = Serialize(data_);
  TRY_STATUS(files_.MakeDirs(path::Dir(path_)));
  return files_.SaveFile(path_, text);
}

Status Store::MarkTidy(const Time& when) {
  return Save([&](Data& d) { d.last_tidy = when; });
}

Status Store::MarkWelcomed() {
  return Save([](Data& d) { d.welcomed = true; });
}

Status Store::SetReminderDays(std::int64_t days) {
  if (days < 0 || days > 365) return Fail(kReminderRange);
  return Save([&](Data& d) { d.reminder_days = days; });
}

Status Store::SetAppearance(const std::string& appearance) {
  if (appearance != kLight && appearance != kMatchSystem) return Fail(kAppearanceChoice);
  return Save([&](Data& d) { d.appearance = appearance; });
}

Status Store::AddCleanupKeep(const std::string& entry) {
  {
    std::lock_guard lock(mu_);
    if (std::find(data_.cleanup_keep.begin(), data_.cleanup_keep.end(), entry) != data_.cleanup_keep.end()) return {};
  }
  return Save([&](Data& d) {
    if (std::find(d.cleanup_keep.begin(), d.cleanup_keep.end(), entry) == d.cleanup_keep.end())
      d.cleanup_keep.push_back(entry);
  });
}

Status Store::RemoveCleanupKeep(const std::string& entry) {
  {
    std::lock_guard lock(mu_);
    if (std::find(data_.cleanup_keep.begin(), data_.cleanup_keep.end(), entry) == data_.cleanup_keep.end()) return {};
  }
  return Save([&](Data& d) { std::erase(d.cleanup_keep, entry); });
}

}  // namespace vk::state
