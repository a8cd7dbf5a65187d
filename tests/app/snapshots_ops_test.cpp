// The snapshot operations over a real folder: taken, compared with the
// folder as it is now or with another snapshot, refused with a clear reason,
// and AnalyzeTree's own snapshot of a drive's root once a day.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/paths.h"
#include "base/text.h"
#include "fakes/fake_volumes.h"
#include "platform/files.h"
#include "platform/native.h"
#include "snapshots/snapshots.h"

namespace vk {
namespace {

struct SnapshotsOps : test::AppFixture {
  fakes::FakeVolumes volumes;

  SnapshotsOps() {
    dir.Write("data/a/b/c/keep.bin", "12345");
    dir.Write("data/gone/x/y.bin", "1234567");
    dir.Write("data/same/z.bin", "123");
    dir.Write("d/sub/file.txt", "12");
    volumes.volumes["D:"] = {dir.At("d")};
    sys.volumes = &volumes;
    Start();
  }
  Json Ok(std::string_view op, const Json& args) {
    auto r = Call(*app, op, args);
    EXPECT_TRUE(r) << op << ": " << r.error().message;
    return r ? *r : Json();
  }
  std::string Refused(std::string_view op, const Json& args) {
    auto r = Call(*app, op, args);
    EXPECT_FALSE(r) << op << " answered " << r->dump();
    return r ? "" : r.error().message;
  }
  // Each change as "path before after change kind", below the data folder.
  static std::vector<std::string> Changes(const Json& comparison) {
    std::vector<std::string> out;
    if (comparison["changes"].is_null()) return out;
    for (const Json& c : comparison["changes"])
      out.push_back(Strf("%s %lld %lld %lld %s", c["path"].get<std::string>().c_str(), c["before"].get<long long>(),
                         c["after"].get<long long>(), c["change"].get<long long>(),
                         c["kind"].get<std::string>().c_str()));
    return out;
  }
  std::string At(std::string_view rel) const { return dir.At(rel); }
  std::vector<std::string> Expected() const {
    return {At("data/a") + " 5 16 11 grew", At("data/a/b") + " 5 16 11 grew", At("data/a/b/c") + " 5 16 11 grew",
            At("data/gone") + " 7 0 -7 gone", At("data/gone/x") + " 7 0 -7 gone"};
  }
  // A file added deep inside a, the folder gone removed, same untouched.
  void Change() {
    dir.Write("data/a/b/c/new.bin", "12345678901");
    std::filesystem::remove_all(At("data/gone"));
  }
};

TEST_F(SnapshotsOps, ComparedWithTheFolderAsItIsNowAndWithAnother) {
  const Json taken = Ok("TakeSnapshot", Json::array({At("data")}));
  const std::string id = taken["id"];
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(taken["path"], At("data"));
  EXPECT_EQ(taken["total"], 15);
  EXPECT_EQ(taken["files"], 3);
  EXPECT_EQ(taken["automatic"], false);
  EXPECT_EQ(taken["taken"], FormatRfc3339(Time::FromUnixNanos(clock.t.UnixNanos())));
  Change();
  clock.AdvanceHours(2);

  const Json now = Ok("CompareSnapshots", Json::array({id}));
  EXPECT_EQ(now["path"], At("data"));
  EXPECT_EQ(now["totalChange"], 11 - 7);
  EXPECT_EQ(now["fromId"], id);
  EXPECT_EQ(now["toId"], "");
  EXPECT_EQ(now["from"], taken["taken"]);
  EXPECT_EQ(now["to"], FormatRfc3339(Time::FromUnixNanos(clock.t.UnixNanos())));
  EXPECT_EQ(Changes(now), Expected());
  // The folder as it is now was walked, not stored.
  EXPECT_EQ(Ok("ListSnapshots", Json::array()).size(), 1u);

  const std::string later = Ok("TakeSnapshot", Json::array({At("data")}))["id"];
  const Json between = Ok("CompareSnapshots", Json::array({later, id}));
  EXPECT_EQ(Changes(between), Expected());
  EXPECT_EQ(between["fromId"], id);
  EXPECT_EQ(between["toId"], later);
  EXPECT_TRUE(Ok("CompareSnapshots", Json::array({later, later}))["changes"].is_null());

  const Json listed = Ok("ListSnapshots", Json::array());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], later);
  EXPECT_EQ(listed[1], taken);
  EXPECT_TRUE(Ok("DeleteSnapshot", Json::array({id})).is_null());
  EXPECT_EQ(Ok("ListSnapshots", Json::array()).size(), 1u);
}

TEST_F(SnapshotsOps, BadIdsOtherFoldersAndDamagedFilesAreRefusedClearly) {
  const std::string id = Ok("TakeSnapshot", Json::array({At("data")}))["id"];
  const std::string other = Ok("TakeSnapshot", Json::array({At("d")}))["id"];
  ASSERT_TRUE(NativeFiles().WriteFile(path::Join({snapshots::Dir(sys), "7-bad.snap"}), "a note, not a snapshot"));
  const struct {
    const char* op;
    Json args;
    std::string why;
  } cases[] = {
      {"CompareSnapshots", Json::array({"1-dead"}), snapshots::kNoSuchSnapshot},
      {"CompareSnapshots", Json::array({id, "1-dead"}), snapshots::kNoSuchSnapshot},
      {"DeleteSnapshot", Json::array({"1-dead"}), snapshots::kNoSuchSnapshot},
      {"CompareSnapshots", Json::array({"../../state"}), snapshots::kBadId},
      {"CompareSnapshots", Json::array({id, "a\\b"}), snapshots::kBadId},
      {"DeleteSnapshot", Json::array({"../" + id}), snapshots::kBadId},
      {"DeleteSnapshot", Json::array({""}), snapshots::kBadId},
      {"CompareSnapshots", Json::array({id, other}),
       Strf("those snapshots are of two folders, %s and %s", At("data").c_str(), At("d").c_str())},
      {"CompareSnapshots", Json::array({"7-bad"}), "snapshot 7-bad cannot be read: it is not a snapshot file"},
      {"TakeSnapshot", Json::array({"data"}), "choose a full folder path"},
      {"TakeSnapshot", Json::array({At("data/same/z.bin")}), "that folder isn't available"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refused(c.op, c.args), c.why) << c.op << " " << c.args.dump();
  // The damaged file is listed with its reason, beside the good ones.
  const Json listed = Ok("ListSnapshots", Json::array());
  ASSERT_EQ(listed.size(), 3u);
  int damaged = 0;
  for (const Json& s : listed)
    if (s.contains("error")) damaged += s["id"] == "7-bad" && s["error"] == "it is not a snapshot file";
  EXPECT_EQ(damaged, 1);
  // A folder since removed cannot be compared with as it is now.
  std::filesystem::remove_all(At("data"));
  EXPECT_EQ(Refused("CompareSnapshots", Json::array({id})), "that folder isn't available");
}

TEST_F(SnapshotsOps, AnalyzeTreeOfADrivesRootTakesOneADay) {
  const Json opts{{"snapshot", true}};
  const Json first = Ok("AnalyzeTree", Json::array({At("d"), opts}));
  ASSERT_TRUE(first["snapshot"].is_string()) << first.dump();
  const Json listed = Ok("ListSnapshots", Json::array());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], first["snapshot"]);
  EXPECT_EQ(listed[0]["path"], At("d"));
  EXPECT_EQ(listed[0]["automatic"], true);
  EXPECT_EQ(listed[0]["total"], first["total"]);

  // Within the day, a folder not a drive's root, or not asked: none.
  clock.AdvanceHours(23.9);
  EXPECT_TRUE(Ok("AnalyzeTree", Json::array({At("d"), opts}))["snapshot"].is_null());
  EXPECT_TRUE(Ok("AnalyzeTree", Json::array({At("d/sub"), opts}))["snapshot"].is_null());
  EXPECT_FALSE(Ok("AnalyzeTree", Json::array({At("d")})).contains("snapshot"));
  EXPECT_EQ(Ok("ListSnapshots", Json::array()).size(), 1u);

  // One a day, the last twelve kept; one taken by hand stays beside them.
  Ok("TakeSnapshot", Json::array({At("d")}));
  std::vector<std::string> automatic{first["snapshot"].get<std::string>()};
  for (int day = 1; day <= 13; ++day) {
    clock.AdvanceHours(24);
    const Json tree = Ok("AnalyzeTree", Json::array({At("d"), opts}));
    ASSERT_TRUE(tree["snapshot"].is_string()) << day;
    automatic.push_back(tree["snapshot"].get<std::string>());
  }
  std::vector<std::string> kept, by_hand;
  for (const Json& s : Ok("ListSnapshots", Json::array()))
    (s["automatic"].get<bool>() ? kept : by_hand).push_back(s["id"].get<std::string>());
  EXPECT_EQ(kept, std::vector<std::string>(automatic.rbegin(), automatic.rbegin() + 12));
  EXPECT_EQ(by_hand.size(), 1u);
}

}  // namespace
}  // namespace vk
