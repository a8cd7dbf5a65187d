#include <array>

#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "drivers/drivers.h"

namespace vk::drivers {

using automation::Apartment;
using automation::Arg;
using automation::Object;

Status WithCOM(const Sys& sys, const std::function<Status(Apartment&, Object& session)>& work) {
  if (!sys.automation) return Fail("Windows Update unavailable: not available on this system", kErrNotSupported);
  // The port pins the work to this thread in its own apartment and ends it on every way out.
  return sys.automation->Run([&](Apartment& apartment) -> Status {
    auto session = apartment.Create("Microsoft.Update.Session");
    if (!session) return Fail(Wrap("Windows Update unavailable", session.error()));
    return work(apartment, **session);
  });
}

Result<ObjectPtr> CallDispatch(Object& obj, std::string_view method, const std::vector<Arg>& args) {
  return automation::ObjectOf(obj.Call(method, args), method);
}

Result<ObjectPtr> GetDispatch(Object& obj, std::string_view property, const std::optional<Arg>& index) {
  return automation::ObjectOf(obj.Get(property, index), property);
}

std::string GetString(Object& obj, std::string_view property) {
  auto v = obj.Get(property);
  if (!v || !v->Text()) return {};
  return std::string(TrimSpace(*v->Text()));
}

bool GetBool(Object& obj, std::string_view property) {
  auto v = obj.Get(property);
  return v && v->Boolean().value_or(false);
}

std::int64_t GetInt(Object& obj, std::string_view property) {
  auto v = obj.Get(property);
  return v ? v->Integer().value_or(0) : 0;
}

Result<ObjectPtr> Search(Object& session) {
  ObjectPtr searcher = TRY(CallDispatch(session, "CreateUpdateSearcher"));
  auto found = searcher->Call("Search", {Arg{std::string(kSearchCriteria)}});
  if (!found) return Fail(FriendlyWUError("Windows Update search failed", found.error()));
  ObjectPtr result = TRY(automation::ObjectOf(std::move(found), "Search"));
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
  static const std::array<Row, 3> kRows = {{
      {{"80240438", "8024402c", "8024401c", "80072ee", "80072ef"},
       "%s: couldn't reach Windows Update. Check your internet connection (%s)"},
      {{"80240fff", "8024500c", "80240037"},
       "%s: this PC's updates seem to be managed by your organisation or a policy, so Veskari can't use Windows "
       "Update here (%s)"},
      {{"80240016", "8024001e"},
       "%s: Windows Update is busy or a restart is pending. Restart the PC and try again (%s)"},
  }};
  std::string text = AsciiLower(failure.message);
  std::string ctx(context);
  for (const auto& row : kRows) {
    for (auto code : row.codes) {
      if (text.find(code) != std::string::npos)
        return Error{Strf(row.message, ctx.c_str(), failure.message.c_str()), failure.code};
    }
  }
  return Wrap(context, failure);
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
      if (auto v = item.Get("DriverVerDate"); v && v->AsDate())
        u.date = FormatRfc3339(automation::ToTime(*v->AsDate())).substr(0, 10);
      out.push_back(std::move(u));
    });
  }));
  return out;
}

Json ToJson(const Update& u) {
  Json j;
  j["id"] = u.id;
  j["title"] = u.title;
  j["manufacturer"] = u.manufacturer;
  j["model"] = u.model;
  j["class"] = u.update_class;
  j["date"] = u.date;
  j["needsEula"] = u.needs_eula;
  return j;
}

Json ToJson(const std::vector<Update>& list) { return ListOrNull(list); }

}  // namespace vk::drivers
