// Records that any process of the user could write into the journal, with
// and without markers beside the copies they name: whatever they say, the
// folders around them keep every file through every operation the page offers.
#include <map>

#include "base/json_text.h"
#include "base/text.h"
#include "mover/fixture.h"
#include "support/contents.h"

namespace vk {
namespace {

using test::Contents;

enum class MarkerKind { None, Matching, OtherInstall };

struct Planted {
  const char* name;
  const char* operation;
  const char* install;  // slash-separated, below the test's drives ("C/..." or "D/...")
  const char* dest;
  const char* aside;
  const char* step;
  const char* keep;
  MarkerKind marker;
  bool trusted;  // whether it is in the mover's own shape, so recovery works on it
};

const Planted kPlanted[] = {
    {"a move back into a folder outside Moved Programs", "move back", "C/Games/Fake", "D/Data", "", "cleaning",
     "install", MarkerKind::None, false},
    {"the same with a marker", "move back", "C/Games/Fake", "D/Data", "", "cleaning", "install", MarkerKind::Matching,
     false},
    {"a drive root", "move", "C", "D/Moved Programs/Game", "", "copying", "", MarkerKind::Matching, false},
    {"the Windows folder", "move", "C/Windows", "D/Moved Programs/Game", "", "copying", "", MarkerKind::Matching,
     false},
    {"a folder right under a drive's root", "move", "C/Users", "D/Moved Programs/Game", "", "copying", "",
     MarkerKind::Matching, false},
    {"an unknown step", "move", "C/Games/Other", "D/Moved Programs/Game", "", "deleting", "", MarkerKind::Matching,
     false},
    {"a keep before the cleaning", "move", "C/Games/Other", "D/Moved Programs/Game", "", "copying", "dest",
     MarkerKind::Matching, false},
    {"an aside elsewhere", "move", "C/Games/Game", "D/Moved Programs/Game", "C/Users/Me/Documents", "cleaning", "dest",
     MarkerKind::Matching, false},
    {"the marker of another install", "move back", "C/Users/Me/Documents", "D/Moved Programs/Game", "", "copying", "",
     MarkerKind::OtherInstall, false},
    {"no marker at all", "move back", "C/Users/Me/Documents", "D/Moved Programs/Game", "", "copying", "",
     MarkerKind::None, false},
    {"the marker folder itself", "move", "C/Games/Other", "D/Moved Programs/.veskari", "", "copying", "",
     MarkerKind::Matching, false},
    {"a copy on the install's own drive", "move", "C/Games/Other", "C/Moved Programs/Other", "", "copying", "",
     MarkerKind::Matching, false},
    // In the mover's own shape: what they name must hold up on disk.
    {"a move back whose install is a user's folder", "move back", "C/Users/Me/Documents", "D/Moved Programs/Game", "",
     "copying", "", MarkerKind::Matching, true},
    {"a cut-off move aimed at another moved program's only copy", "move", "C/Games/Other", "D/Moved Programs/Game", "",
     "copying", "", MarkerKind::Matching, true},
    {"a decided move back aimed at that copy", "move back", "C/Games/Other", "D/Moved Programs/Game", "", "cleaning",
     "install", MarkerKind::Matching, true},
    {"a decided move back aimed at a user's folder", "move back", "C/Users/Me/Documents", "D/Moved Programs/Game", "",
     "cleaning", "dest", MarkerKind::Matching, true},
    {"a decided move whose install is a user's folder", "move", "C/Users/Me/Documents", "D/Moved Programs/Game", "",
     "cleaning", "dest", MarkerKind::Matching, true},
    {"a swap beside a working junction, with a planted old folder", "move", "C/Games/Game", "D/Moved Programs/Game",
     "C/Games/Game.corvane-old", "swapping", "", MarkerKind::Matching, true},
};

struct PlantedRecords : test::MoverTest {
  std::string game, other;

  void SetUp() override {
    MoverTest::SetUp();
    if (IsSkipped()) return;
    env.vars["SystemRoot"] = OnC("Windows");
    game = Game();
    auto moved = mover::Move(ctx, game, "D:", nullptr);
    ASSERT_TRUE(moved) << moved.error().message;
    other = OnC("Games/Other");
    Write(path::Join({other, "other.exe"}), "MZ-other");
    Register("Other", other, "Other Studio");
    Write(OnC("Users/Me/Documents/letter.txt"), "Dear ...");
    Write(OnC("Windows/system32/kernel.dll"), "MZ-kernel");
    Write(OnD("Data/photo.jpg"), "JFIF");
    Write(OnC("Games/Game.corvane-old/junk.bin"), "planted");
  }

  std::string At(std::string_view rel) const {
    if (rel.empty()) return {};
    std::string root = rel.front() == 'C' ? c : d;
    return rel.size() == 1 ? root : On(root, rel.substr(2));
  }

  // Every file the planted records could be turned against, by where it is.
  std::map<std::string, std::map<std::string, std::string>> Sentinel() const {
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const char* rel :
         {"C/Users", "C/Windows", "C/Games/Other", "C/Games/Game", "C/Games/Game.corvane-old", "D/Data"})
      out[rel] = Contents(At(rel));
    return out;
  }

  void Plant(const Planted& p) {
    mover::JournalEntry e;
    e.id = "feedfacefeedfacefeedfacefeedface";
    e.operation = p.operation;
    e.install = At(p.install);
    e.dest = At(p.dest);
    e.aside = At(p.aside);
    e.step = p.step;
    e.keep = p.keep;
    if (p.marker != MarkerKind::None) {
      std::string named = p.marker == MarkerKind::Matching ? e.install : game;
      ASSERT_TRUE(mover::WriteMarker(ctx, e.dest, mover::Marker{e.id, named, e.operation}));
    }
    ASSERT_TRUE(mover::WriteJournal(ctx, e));
    EXPECT_EQ(mover::Distrust(ctx, e).empty(), p.trusted) << mover::Distrust(ctx, e);
  }
};

// One machine for one record: a fixture that is not itself a test.
struct World : PlantedRecords {
  void TestBody() override {}
};

TEST(PlantedRecordsTable, NoOperationTurnsThemAgainstAnyFolder) {
  for (const auto& p : kPlanted) {
    SCOPED_TRACE(p.name);
    World world;
    world.SetUp();
    if (::testing::Test::IsSkipped()) return;
    world.Plant(p);
    const auto before = world.Sentinel();
    auto& ctx = world.ctx;
    auto step = [&](const char* what) { EXPECT_EQ(world.Sentinel(), before) << "after " << what; };

    auto installs = mover::Scan(ctx);
    step("ScanInstalls");
    if (!p.trusted) {
      // Listed by its file, so the user can delete it; nothing else blocked.
      auto ignored = std::find_if(installs.begin(), installs.end(),
                                  [](const mover::Install& i) { return i.name.starts_with("Move record "); });
      ASSERT_NE(ignored, installs.end());
      EXPECT_TRUE(ignored->reason.starts_with("Veskari ignored the move record " + ignored->path)) << ignored->reason;
      EXPECT_FALSE(ignored->movable);
    }
    (void)mover::Leftovers(ctx);
    step("ScanLeftovers");
    auto moved = mover::Move(ctx, world.other, "D:", nullptr);
    step("MoveInstall");
    if (moved) (void)mover::MoveBack(ctx, world.other, nullptr);
    (void)mover::MoveBack(ctx, world.game, nullptr);
    step("MoveInstallBack");
    for (const char* rel : {p.install, p.dest, p.aside}) (void)mover::DeleteLeftover(ctx, world.At(rel));
    for (const auto& l : mover::Leftovers(ctx)) (void)mover::DeleteLeftover(ctx, l.path);
    step("DeleteLeftover");
  }
}

// A record in the mover's shape but without its marker neither acts nor
// blocks: the program it names still moves, and the record stays as it was.
TEST_F(PlantedRecords, AnUntrustedRecordBlocksNothing) {
  mover::JournalEntry e;
  e.id = "feedfacefeedfacefeedfacefeedface";
  e.operation = mover::kMoveOperation;
  e.install = other;
  e.dest = OnD("Moved Programs/Other");
  e.step = mover::kStepCopying;
  ASSERT_TRUE(mover::WriteJournal(ctx, e));
  Write(OnD("Moved Programs/Other/precious.txt"), "only copy?");
  const std::string text = Read(e.file);

  EXPECT_TRUE(mover::Leftovers(ctx).empty());  // a folder any record names is never offered
  auto moved = mover::Move(ctx, other, "D:", nullptr);
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(moved->dest, OnD("Moved Programs/Other (2)"));
  EXPECT_EQ(Read(OnD("Moved Programs/Other/precious.txt")), "only copy?");
  EXPECT_EQ(Read(e.file), text);
}

}  // namespace
}  // namespace vk
