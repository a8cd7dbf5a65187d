#include "state/state.h"

#include "appdir/appdir.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace vk::state {

using json = nlohmann::ordered_json;

std::int64_t Data::DaysSinceTidy(const Time& now) const {
  if (last_tidy.is_zero()) return -1;
  double hours = static_cast<double>(nanos_between(last_tidy, now)) / 3.6e12;
  return static_cast<std::int64_t>(hours / 24);
}

json to_json(const Prefs& p) {
  return json{{"welcomed", p.welcomed}, {"reminderDays", p.reminder_days}, {"daysSinceTidy", p.days_since_tidy}};
}

std::string serialize(const Data& d) {
  json j{{"lastTidy", format_rfc3339(d.last_tidy)}, {"reminderDays", d.reminder_days}, {"welcomed", d.welcomed}};
  return j.dump(2);
}

std::optional<Data> parse(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  Data d{Time{}, 0, false};
  if (j.is_null()) return d;
  if (!j.is_object()) return std::nullopt;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    if (v.is_null()) continue;
    if (iequals(it.key(), "lastTidy")) {
      if (!v.is_string()) return std::nullopt;
      auto t = parse_rfc3339(v.get<std::string>());
      if (!t) return std::nullopt;
      d.last_tidy = *t;
    } else if (iequals(it.key(), "reminderDays")) {
      if (v.is_number_integer() && !v.is_number_unsigned()) {
        d.reminder_days = v.get<std::int64_t>();
      } else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        d.reminder_days = static_cast<std::int64_t>(v.get<std::uint64_t>());
      } else {
        return std::nullopt;
      }
    } else if (iequals(it.key(), "welcomed")) {
      if (!v.is_boolean()) return std::nullopt;
      d.welcomed = v.get<bool>();
    }
  }
  return d;
}

std::string Path(const Sys& sys) { return path::join({appdir::Dir(sys), "state.json"}); }

std::unique_ptr<Store> Store::Open(const Sys& sys, std::string path) {
  if (path.empty()) path = Path(sys);
  Data data;
  if (auto text = sys.files->read_file(path)) {
    if (auto parsed = parse(*text)) data = *parsed;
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
Status Store::save(Change change) {
  std::lock_guard lock(mu_);
  change(data_);
  std::string text = serialize(data_);
  TRY_STATUS(files_.make_dirs(path::dir(path_)));
  std::string tmp = path_ + ".tmp";
  TRY_STATUS(files_.write_file(tmp, text));
  return files_.rename(tmp, path_);
}

Status Store::MarkTidy(const Time& when) {
  return save([&](Data& d) { d.last_tidy = when; });
}

Status Store::MarkWelcomed() {
  return save([](Data& d) { d.welcomed = true; });
}

Status Store::SetReminderDays(std::int64_t days) {
  if (days < 0 || days > 365) return fail(kReminderRange);
  return save([&](Data& d) { d.reminder_days = days; });
}

}  // namespace vk::state
