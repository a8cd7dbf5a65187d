#include <array>

#include "base/text.h"
#include "base/time.h"
#include "drivers/drivers.h"

namespace vk::drivers {

using automation::Apartment;
using automation::Arg;
using automation::Object;
using json = nlohmann::ordered_json;

Status WithCOM(const Sys& sys, const std::function<Status(Apartment&, Object& session)>& work) {
  if (!sys.automation) return fail("Windows Update unavailable: not available on this system", kErrNotSupported);
  // The port pins the work to this thread in its own apartment and ends it on every way out.
  return sys.automation->run([&](Apartment& apartment) -> Status {
    auto session = apartment.create("Microsoft.Update.Session");
    if (!session) return fail(wrap("Windows Update unavailable", session.error()));
    return work(apartment, **session);
  });
}

Result<ObjectPtr> CallDispatch(Object& obj, std::string_view method, const std::vector<Arg>& args) {
  return automation::object_of(obj.call(method, args), method);
}

Result<ObjectPtr> GetDispatch(Object& obj, std::string_view property, const std::optional<Arg>& index) {
  return automation::object_of(obj.get(property, index), property);
}

std::string GetString(Object& obj, std::string_view property) {
  auto v = obj.get(property);
  if (!v || !v->text()) return {};
  return std::string(trim_space(*v->text()));
}

bool GetBool(Object& obj, std::string_view property) {
  auto v = obj.get(property);
  return v && v->boolean().value_or(false);
}

std::int64_t GetInt(Object& obj, std::string_view property) {
  auto v = obj.get(property);
  return v ? v->integer().value_or(0) : 0;
}

Result<ObjectPtr> Search(Object& session) {
  ObjectPtr searcher = TRY(CallDispatch(session, "CreateUpdateSearcher"));
  auto found = searcher->call("Search", {Arg{std::string(kSearchCriteria)}});
  if (!found) return fail(FriendlyWUError("Windows Update search failed", found.error()));
  ObjectPtr result = TRY(automation::object_of(std::move(found), "Search"));
  return GetDispatch(*result, "Updates");
}

Status EachUpdate(Object& collection, const std::function<void(Object& update)>& visit) {
  std::int64_t count = GetInt(collection, "Count");
  for (std::int64_t i = 0; i < count; ++i) {
    ObjectPtr update = TRY(GetDispatch(collection, "Item", Arg{i}));
    visit(*update);
  }
  return {};
}

std::string UpdateID(Object& update) {
  auto identity = GetDispatch(update, "Identity");
  if (!identity) return {};
  return GetString(**identity, "UpdateID");
}

Error FriendlyWUError(std::string_view context, const Error& failure) {
  struct Row {
    std::vector<std::string_view> codes;
    const char* message;
  };
  static const std::array<Row, 3> rows = {{
      {{"80240438", "8024402c", "8024401c", "80072ee", "80072ef"},
       "%s: couldn't reach Windows Update. Check your internet connection (%s)"},
      {{"80240fff", "8024500c", "80240037"},
       "%s: this PC's updates seem to be managed by your organisation or a policy, so Veskari can't use Windows "
       "Update here (%s)"},
      {{"80240016", "8024001e"}, "%s: Windows Update is busy or a restart is pending. Restart the PC and try again (%s)"},
  }};
  std::string text = ascii_lower(failure.message);
  std::string ctx(context);
  for (const auto& row : rows) {
    for (auto code : row.codes) {
      if (text.find(code) != std::string::npos)
        return Error{strf(row.message, ctx.c_str(), failure.message.c_str()), failure.code};
    }
  }
  return wrap(context, failure);
}

Result<std::vector<Update>> SearchUpdates(const Sys& sys) {
  std::vector<Update> out;
  TRY_STATUS(WithCOM(sys, [&](Apartment&, Object& session) -> Status {
    ObjectPtr found = TRY(Search(session));
    return EachUpdate(*found, [&](Object& item) {
      Update u;
      u.id = UpdateID(item);
      u.title = GetString(item, "Title");
      u.manufacturer = GetString(item, "DriverManufacturer");
      u.model = GetString(item, "DriverModel");
      u.update_class = GetString(item, "DriverClass");
      u.needs_eula = !GetBool(item, "EulaAccepted");
      if (auto v = item.get("DriverVerDate"); v && v->date())
        u.date = format_rfc3339(automation::to_time(*v->date())).substr(0, 10);
      out.push_back(std::move(u));
    });
  }));
  return out;
}

json ToJson(const Update& u) {
  json j;
  j["id"] = u.id;
  j["title"] = u.title;
  j["manufacturer"] = u.manufacturer;
  j["model"] = u.model;
  j["class"] = u.update_class;
  j["date"] = u.date;
  j["needsEula"] = u.needs_eula;
  return j;
}

json ToJson(const std::vector<Update>& list) {
  if (list.empty()) return json(nullptr);
  json out = json::array();
  for (const auto& u : list) out.push_back(ToJson(u));
  return out;
}

}  // namespace vk::drivers
