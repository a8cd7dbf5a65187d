// A journal that cannot be written from some write on (a full disk, a
// scanner holding the file): from that write on nothing of the program is
// deleted, and once writing works again the next start ends with the program
// whole at its path.
#include <filesystem>
#include <system_error>

#include "mover/fixture.h"
#include "support/contents.h"

namespace vk {
namespace {

using test::Contents;

enum class Op { Move, MoveBack, RecoverSwap, RecoverMoveBack };

struct Journaling : test::MoverTest, ::testing::WithParamInterface<Op> {};

bool CopyTree(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
  return !ec;
}

// Whether a path lies in or below a folder.
bool Under(const std::string& p, const std::string& folder) {
  return p == folder || (p.starts_with(folder) && path::IsSeparator(p[folder.size()]));
}

TEST_P(Journaling, NothingIsDeletedAfterAFailedWrite) {
  const Op op = GetParam();
  int failing = 1;
  for (; failing < 40; ++failing) {
    SCOPED_TRACE("journal writes fail from the " + std::to_string(failing) + "th on");
    struct World : test::MoverTest {
      void TestBody() override {}
    } w;
    const std::string install = w.Game();
    const std::string copy = w.OnD("Moved Programs/Game");
    const std::string aside = install + ".corvane-old";
    if (op != Op::Move) {
      ASSERT_TRUE(mover::Move(w.ctx, install, "D:", nullptr));
    }
    const auto before = Contents(install);
    if (op == Op::RecoverSwap) {
      // Cut off right after the junction was read back.
      ASSERT_TRUE(NativeFiles().Remove(install));
      ASSERT_TRUE(CopyTree(copy, aside));
      ASSERT_TRUE(test::MakeDirLink(copy, install));
      w.Record(mover::kMoveOperation, install, copy, aside, mover::kStepSwapping);
    } else if (op == Op::RecoverMoveBack) {
      // Cut off once the copy back was whole, before its decision.
      ASSERT_TRUE(NativeFiles().Remove(install));
      ASSERT_TRUE(CopyTree(copy, install));
      w.Record(mover::kMoveBackOperation, install, copy, {}, mover::kStepCopying);
    }

    const std::string journal = path::Join({w.settings, "moves"});
    int writes = 0;
    bool failed = false;
    w.files.fail_write = [&](const std::string& p) {
      if (!Under(p, journal)) return false;
      failed = failed || ++writes >= failing;
      return failed;
    };
    std::vector<std::string> deleted_after;
    w.files.before_change = [&](const std::string& p) {
      if (!failed) return;
      for (const std::string* folder : {&install, &copy, &aside})
        if (Under(p, *folder) && !p.ends_with(".tmp")) deleted_after.push_back(p);
    };
    switch (op) {
      case Op::Move:
        (void)mover::Move(w.ctx, install, "D:", nullptr);
        break;
      case Op::MoveBack:
        (void)mover::MoveBack(w.ctx, install, nullptr);
        break;
      case Op::RecoverSwap:
      case Op::RecoverMoveBack:
        mover::Recover(w.ctx);
        break;
    }
    w.files.before_change = nullptr;
    w.files.fail_write = nullptr;
    if (!failed) break;  // the operation wrote fewer records than that
    // Renames and the junction may still change; nothing of the program may go.
    std::erase_if(deleted_after,
                  [&](const std::string& p) { return p == install || p == aside || Exists(NativeFiles(), p); });
    EXPECT_TRUE(deleted_after.empty()) << deleted_after.front() << " was deleted after a failed write";
    mover::Recover(w.ctx);
    EXPECT_EQ(Contents(install), before);
    EXPECT_TRUE(mover::ReadJournal(w.ctx).empty());
  }
  EXPECT_GT(failing, 1);
}

std::string OpName(const ::testing::TestParamInfo<Op>& i) {
  static const char* const kNames[] = {"Move", "MoveBack", "RecoverSwap", "RecoverMoveBack"};
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Each, Journaling,
                         ::testing::Values(Op::Move, Op::MoveBack, Op::RecoverSwap, Op::RecoverMoveBack), OpName);

}  // namespace
}  // namespace vk
