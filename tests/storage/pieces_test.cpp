// Walks split into pieces: a folder goes to a worker that waits, never to
// one that is busy, and the places of every piece keep the order of the one
// walk in name order, which decides where a file of several names counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "fakes/mem_files.h"
#include "storage/pieces.h"
#include "storage/storage.h"
#include "support/file_times.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using fakes::MemFiles;
using storage::Pieces;
using storage::Place;
using storage::Split;

// A folder's path as a walk names it, with the system's separator.
std::string Joined(std::string dir, std::string_view name) {
  JoinName(dir, name);
  return dir;
}

TEST(Pieces, AFolderGoesOnlyToAWorkerThatWaits) {
  // One worker: it is the one walking, so nothing can be handed off.
  {
    Pieces pieces({"", "/r/a"});
    int walks = 0;
    bool handed = false;
    pieces.Run(1, [&](const Pieces::Job& job) {
      ++walks;
      for (int i = 0; i < 20; ++i) handed = handed || pieces.HandOff(job.piece, 1, job.path, "sub").has_value();
    });
    EXPECT_EQ(walks, 1);
    EXPECT_FALSE(handed);
  }
  // Two workers, one folder: the second waits, and gets what the first hands off.
  Pieces pieces({"", "/r/a"});
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::size_t> workers;
  std::vector<std::string> walked;
  std::atomic<bool> handed{false};
  pieces.Run(2, [&](const Pieces::Job& job) {
    std::unique_lock lock(mu);
    workers.insert(job.worker);
    walked.push_back(job.path);
    cv.notify_all();
    if (job.piece != 1) return;
    lock.unlock();
    // The other worker is waiting soon after the start; asks until it is.
    for (int i = 0; i < 2000 && !handed; ++i) {
      handed = pieces.HandOff(job.piece, 3, job.path, "sub").has_value();
      if (!handed) std::this_thread::sleep_for(1ms);
    }
    // Still walking: the piece can only start on the other worker.
    lock.lock();
    cv.wait_for(lock, 5s, [&] { return walked.size() == 2; });
  });
  ASSERT_TRUE(handed);
  EXPECT_EQ(workers.size(), 2u);
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[1], Joined("/r/a", "sub"));
  EXPECT_EQ(pieces.TopOf(2), 1u);
}

TEST(Pieces, PlacesOfAllPiecesKeepTheOrderOfOneWalk) {
  // Piece 1 (/r/a) hands off x at its place 2 (piece 3) and y at 5 (piece 4);
  // piece 3 hands off z at its place 1 (piece 5). Piece 2 is /r/b.
  Pieces pieces({"", "/r/a", "/r/b"}, Split::Always);
  pieces.Run(1, [&](const Pieces::Job& job) {
    if (job.path == "/r/a") {
      ASSERT_EQ(pieces.HandOff(job.piece, 2, job.path, "x"), 3u);
      ASSERT_EQ(pieces.HandOff(job.piece, 5, job.path, "y"), 4u);
    } else if (job.path == Joined("/r/a", "x")) {
      ASSERT_EQ(pieces.HandOff(job.piece, 1, job.path, "z"), 5u);
    }
  });
  ASSERT_EQ(pieces.TopOf(5), 1u);
  struct Case {
    Place first, second;
  };
  const Case cases[] = {
      {{1, 1}, {3, 1}},    // a/w before a/x/...
      {{3, 9}, {1, 3}},    // a/x/... before what follows x in a
      {{5, 7}, {3, 2}},    // a/x/z/... before what follows z in a/x
      {{3, 1}, {5, 1}},    // a/x's first entry (before z) before a/x/z/...
      {{1, 5}, {4, 1}},    // a/y itself before a/y/...
      {{4, 1}, {1, 6}},    // a/y/... before what follows y in a
      {{5, 100}, {2, 1}},  // all of a before b
      {{1, 0}, {1, 1}},    // within one walk: by place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.walk << ":" << c.first.seq << " < " << c.second.walk << ":"
                                    << c.second.seq);
    EXPECT_TRUE(pieces.Before(c.first, c.second));
    EXPECT_FALSE(pieces.Before(c.second, c.first));
  }
}

// A file of two names in one folder of the answer: the first name lies in a
// sub-folder split off as a piece of its own, the second in the folder
// itself, after it. Numbered by walk, the second would win.
FileInfo Sized(std::uint64_t size, std::uint64_t file_id, std::uint32_t links) {
  FileInfo f;
  f.size = size;
  f.allocated = (size + 4095) / 4096 * 4096;
  f.id = {7, file_id};
  f.links = links;
  return f;
}

MemFiles TwoNamesInOneFolder() {
  MemFiles m;
  m.File("e/a/first.bin", Sized(4000, 1, 2));
  m.File("e/z.bin", Sized(4000, 1, 2));
  m.File("e/a/deeper/small.txt", Sized(10, 2, 1));
  return m;
}

TEST(Pieces, AFileCountsAtItsFirstNameInsideAPieceSplitOff) {
  for (Split split : {Split::WhenIdle, Split::Always}) {
    SCOPED_TRACE(split == Split::Always ? "always" : "when idle");
    MemFiles m = TwoNamesInOneFolder();
    auto r = storage::Analyze(m, MemFiles::Root(), storage::Steady(), split);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->entries.size(), 1u);
    EXPECT_EQ(r->entries[0].size, 4010u);
    EXPECT_EQ(r->entries[0].files, 2);

    auto l = storage::LargestFiles(m, MemFiles::Root(), 50, storage::Steady(), std::nullopt, split);
    ASSERT_TRUE(l) << l.error().message;
    ASSERT_EQ(l->files.size(), 2u);
    EXPECT_EQ(l->files[0].path, MemFiles::At("e/a/first.bin"));
    EXPECT_EQ(l->files[1].path, MemFiles::At("e/a/deeper/small.txt"));

    // At depth 2, e/a's files are its own: the one in e/z.bin adds nothing to e.
    auto t = storage::AnalyzeTree(m, MemFiles::Root(), 2, test::RealNow(), storage::Steady(), true, split);
    ASSERT_TRUE(t) << t.error().message;
    ASSERT_EQ(t->tree.children.size(), 1u);
    const storage::TreeNode& e = t->tree.children[0];
    EXPECT_EQ(e.size, 4010u);
    ASSERT_EQ(e.children.size(), 1u);
    EXPECT_EQ(e.children[0].name, "a");
    EXPECT_EQ(e.children[0].size, 4010u);
  }
}

// Folders four deep with files of several names across them, some of which
// cannot be read: the answers split as far as they can be are the answers of
// one walk per folder, the tree at every depth and every folder's own row.
MemFiles Deep() {
  MemFiles m;
  std::uint64_t id = 100;
  auto file = [&](const std::string& rel, std::uint64_t size, std::uint64_t file_id, std::uint32_t links) {
    m.File(rel, Sized(size, file_id, links));
  };
  for (const char* top : {"p", "q"})
    for (const char* mid : {"m1", "m2", "m3"})
      for (const char* low : {"l1", "l2"}) {
        const std::string at = std::string(top) + "/" + mid + "/" + low;
        file(at + "/own.bin", 1000 + id, id, 1);
        ++id;
        file(at + "/deeper/more/x.dat", 50 + id, id, 1);
        ++id;
        // One file under three names: here, beside the top, and in q's first folder.
        file(at + "/shared.iso", 777'000, 7, 3);
      }
  file("p/m1/loose.txt", 5, 300, 1);
  file("q/first.iso", 777'000, 7, 3);
  file("r.bin", 64, 301, 1);
  m.unreadable.insert(MemFiles::At("q/m2/l2/deeper"));
  return m;
}

TEST(Pieces, EveryAnswerIsTheSameHoweverTheWalksAreSplit) {
  MemFiles m = Deep();
  auto answers = [&](Split split) {
    std::vector<Json> out;
    auto a = storage::Analyze(m, MemFiles::Root(), storage::Steady(), split);
    auto l = storage::LargestFiles(m, MemFiles::Root(), 8, storage::Steady(), std::nullopt, split);
    EXPECT_TRUE(a && l);
    out.push_back(storage::ToJson(*a));
    out.push_back(storage::ToJson(*l));
    for (int depth = 1; depth <= 4; ++depth) {
      auto t = storage::AnalyzeTree(m, MemFiles::Root(), depth, test::RealNow(), storage::Steady(), true, split);
      EXPECT_TRUE(t);
      Json rows = Json::array();
      for (const auto& r : t->folders) rows.push_back({r.name, r.parent, r.own.size, r.own.allocated, r.own.files});
      out.push_back(storage::ToJson(*t));
      out.push_back(std::move(rows));
    }
    return out;
  };
  const std::vector<Json> whole = answers(Split::Never);
  ASSERT_EQ(whole[0]["skipped"], 1);
  for (Split split : {Split::Always, Split::WhenIdle}) {
    const std::vector<Json> split_up = answers(split);
    ASSERT_EQ(split_up.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(split_up[i], whole[i]) << i;
  }
}

}  // namespace
}  // namespace vk
