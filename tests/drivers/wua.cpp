#include "drivers/wua.h"

#include <memory>

#include "drivers/drivers.h"

namespace vk::test {

using automation::Arg;
using fakes::FakeObjectPtr;
using fakes::FakeValue;

FakeObjectPtr WuCollection(std::vector<FakeObjectPtr> items, std::string label) {
  auto c = fakes::MakeObject(std::move(label));
  c->Set("Count", static_cast<std::int32_t>(items.size()));
  c->On("Item", [items](const std::vector<Arg>& args) -> Result<FakeValue> {
    const std::int64_t* i = args.size() == 1 ? std::get_if<std::int64_t>(&args[0]) : nullptr;
    if (!i || *i < 0 || *i >= static_cast<std::int64_t>(items.size()))
      return vk::Fail("The parameter is incorrect.", 0x80070057);
    return items[static_cast<std::size_t>(*i)];
  });
  return c;
}

FakeObjectPtr Wua::Update(const FakeUpdate& u) {
  auto identity = fakes::MakeObject("identity");
  identity->Set("UpdateID", u.id);
  auto update = fakes::MakeObject("update " + u.title);
  update->Set("Identity", identity).Set("Title", u.title).Set("EulaAccepted", u.eula_accepted);
  return update;
}

Wua::Wua() {
  automation.classes["Microsoft.Update.Session"] = session;
  automation.classes["Microsoft.Update.UpdateColl"] = chosen;
  session->Set("CreateUpdateSearcher", searcher)
      .Set("CreateUpdateDownloader", downloader)
      .Set("CreateUpdateInstaller", installer);
  chosen->On("Add", [this](const std::vector<Arg>& args) -> Result<FakeValue> {
    auto p = std::get_if<const automation::Object*>(&args.at(0));
    if (!p || !*p) return vk::Fail("Type mismatch.", 0x80020005);
    // The fake's handles answer reads whatever their constness.
    auto title = const_cast<automation::Object*>(*p)->Get("Title");
    added.push_back(title && title->Text() ? *title->Text() : "?");
    return std::int32_t(added.size() - 1);
  });
  downloader->On("Download", [this](const std::vector<Arg>&) -> Result<FakeValue> { return download; });
  download->Set("ResultCode", std::int32_t{2});
  installer->On("Install", [this](const std::vector<Arg>&) -> Result<FakeValue> { return install; });
  install->Set("RebootRequired", false);
  install->On("GetUpdateResult", [this](const std::vector<Arg>& args) -> Result<FakeValue> {
    auto i = std::get<std::int64_t>(args.at(0));
    auto r = fakes::MakeObject("result " + std::to_string(i));
    r->Set("ResultCode", i < static_cast<std::int64_t>(per_update.size()) ? per_update[i] : std::int32_t{2});
    return r;
  });
  Offer({});
}

Wua::~Wua() {
  // Handlers hold the fixture; the objects hold each other.
  for (auto& o : {session, searcher, downloader, download, installer, install, chosen}) o->members.clear();
}

void Wua::Offer(std::vector<FakeObjectPtr> updates) {
  auto collection = WuCollection(std::move(updates));
  auto result = fakes::MakeObject("result");
  result->Set("Updates", collection);
  searcher->On("Search", [this, result](const std::vector<Arg>& args) -> Result<FakeValue> {
    criteria.push_back(std::get<std::string>(args.at(0)));
    return result;
  });
}

fakes::FakeCommands::Handler RestorePoints(std::int64_t newest, bool skips) {
  // Handlers are copied for each run, so the count lives outside them.
  auto count = std::make_shared<std::int64_t>(newest);
  return [count, skips](const Command& c) -> Result<CommandResult> {
    if (c.args.at(3) == drivers::kNewestRestorePointScript)
      return CommandResult{0, std::to_string(*count) + "\r\n", false};
    if (!skips) ++*count;
    return CommandResult{0, "", false};
  };
}

}  // namespace vk::test
