#pragma once
// A Windows Update Agent in memory: a session whose search offers the updates
// the test lists, an update collection class that records what is added, and a
// downloader and installer that answer the result codes the test sets.
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_automation.h"
#include "fakes/fake_commands.h"

namespace vk::test {

struct FakeUpdate {
  std::string id;
  std::string title;
  bool eula_accepted = true;
};

struct Wua {
  fakes::FakeAutomation automation;
  fakes::FakeObjectPtr session = fakes::MakeObject("session");
  fakes::FakeObjectPtr searcher = fakes::MakeObject("searcher");
  fakes::FakeObjectPtr downloader = fakes::MakeObject("downloader");
  fakes::FakeObjectPtr download = fakes::MakeObject("download");
  fakes::FakeObjectPtr installer = fakes::MakeObject("installer");
  fakes::FakeObjectPtr install = fakes::MakeObject("install");
  fakes::FakeObjectPtr chosen = fakes::MakeObject("chosen");
  std::vector<std::string> added;        // titles given to the collection's Add, in order
  std::vector<std::string> criteria;     // what Search was asked
  std::vector<std::int32_t> per_update;  // ResultCode of GetUpdateResult(i)

  Wua();
  ~Wua();
  // What the search offers.
  void Offer(std::vector<fakes::FakeObjectPtr> updates);
  static fakes::FakeObjectPtr Update(const FakeUpdate& u);
};

// PowerShell over System Restore, for the restore point made before an
// installation: the newest point's sequence number, and a checkpoint that adds
// a point unless Windows skips it (and still ends with 0).
fakes::FakeCommands::Handler RestorePoints(std::int64_t newest, bool skips = false);

// A collection as Windows Update exposes it: "Count" and a 0-based "Item".
fakes::FakeObjectPtr WuCollection(std::vector<fakes::FakeObjectPtr> items, std::string label = "updates");

}  // namespace vk::test
