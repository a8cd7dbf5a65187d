// Moving an install to another drive: copy, verify, swap the folder for a
// junction, then delete the old copy. Until the swap the source is untouched;
// every failure after the copy began undoes what was done.
#include <algorithm>
#include <condition_variable>
#include <stop_token>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "mover/mover.h"
#include "platform/commands.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace vk::mover {
namespace {

constexpr std::uint64_t kSpareBytes = 104'857'600;  // 100 MiB beyond the copy and its 2 %

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::unique_lock<std::mutex> TryMoveLock() {
  static std::mutex lock;
  return std::unique_lock<std::mutex>(lock, std::try_to_lock);
}

Json ToJson(const Progress& p) { return {{"name", p.name}, {"stage", p.stage}, {"percent", p.percent}}; }

Json ToJson(const Result& r) {
  Json out = {{"dest", r.dest}, {"bytes", r.bytes}};
  if (!r.warning.empty()) out["warning"] = r.warning;
  return out;
}

std::string Human(std::uint64_t n) {
  if (n < 1024) return Strf("%llu B", static_cast<unsigned long long>(n));
  double v = static_cast<double>(n);
  int unit = 0;
  while (v >= 1024 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  return Strf("%.1f %cB", v, "KMGT"[unit - 1]);
}

std::string LastLine(std::string_view output) {
  std::string_view rest = TrimSpace(output);
  std::string_view last;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = TrimSpace(rest.substr(0, nl));
    if (!line.empty()) last = line;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return last.empty() ? "unknown error" : std::string(last);
}

Status CheckDestVolume(Context& ctx, const std::string& root) {
  switch (ctx.sys.volumes->TypeOf(root)) {
    case DriveType::Removable:
    case DriveType::CdRom:
      return Fail(Strf("%s is a removable drive. The program would stop working whenever it is unplugged", root.c_str()));
    case DriveType::Remote:
      return Fail(Strf("%s is a network drive. The program would stop working whenever the network is unavailable",
                       root.c_str()));
    default: break;
  }
  auto fs = ctx.sys.volumes->FileSystem(root);
  if (!fs) return Fail(Strf("couldn't read drive %s: %s", root.c_str(), fs.error().message.c_str()), fs.error().code);
  if (IEquals(*fs, "NTFS") || IEquals(*fs, "ReFS")) return {};
  return Fail(Strf("%s is formatted as %s, which can't keep the program's file permissions. Use an NTFS drive",
                   root.c_str(), fs->c_str()));
}

Status CheckDest(Context& ctx, const std::string& mount) { return CheckDestVolume(ctx, ctx.sys.volumes->Root(mount)); }

bool IsPartialCopyOf(Files& files, const std::string& candidate, const std::string& source) {
  bool partial = true;
  const std::string root = path::Clean(candidate);
  (void)files.Walk(root, WalkOrder::Any, [&](const std::string& dir, const FileInfo& e, const Error* err) {
    if (err) return WalkStep::Continue;
    if (e.link) {
      partial = false;
      return WalkStep::Stop;
    }
    if (e.dir) return WalkStep::Continue;
    std::string full = dir;
    JoinName(full, e.name);
    std::string rel = full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
    if (rel.empty() || !files.Lstat(path::Join({source, rel}))) {
      partial = false;
      return WalkStep::Stop;
    }
    return WalkStep::Continue;
  });
  return partial;
}

vk::Result<std::string> ChooseDest(Context& ctx, const std::string& base, const std::string& source) {
  Files& files = *ctx.sys.files;
  for (int i = 1; i <= 20; ++i) {
    std::string candidate = i == 1 ? base : Strf("%s (%d)", base.c_str(), i);
    auto info = files.Lstat(candidate);
    if (!info) return candidate;
    if (info->dir && !info->link && IsPartialCopyOf(files, candidate, source)) return candidate;
  }
  return Fail(Strf("%s and similar folders already exist; remove them and try again", base.c_str()));
}

std::string AsideName(Files& files, const std::string& source) {
  std::string aside = source + kAsideSuffix;
  for (int i = 2; Exists(files, aside); ++i) aside = Strf("%s%s%d", source.c_str(), kAsideSuffix, i);
  return aside;
}

Status Robocopy(Context& ctx, const std::string& src, const std::string& dst, std::uint64_t total,
                const std::function<void(double)>& on_percent) {
  Command c;
  c.program = "robocopy";
  c.args = {src, dst, "/E", "/COPY:DATSO", "/DCOPY:DAT", "/XJ", "/R:1", "/W:1", "/MT:8", "/NFL", "/NDL", "/NJH", "/NJS", "/NP"};
  vk::Result<CommandResult> ran;
  {
    Files& files = *ctx.sys.files;
    auto tick = ctx.tick;
    std::jthread ticker([&files, &dst, total, tick, &on_percent](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any cv;
      for (;;) {
        {
          std::unique_lock lock(mu);
          cv.wait_for(lock, stop, tick, [] { return false; });
        }
        if (stop.stop_requested()) return;
        if (total == 0 || !on_percent) continue;
        double done = static_cast<double>(DirStats(files, dst).bytes) * 100.0 / static_cast<double>(total);
        on_percent(std::min(99.0, done));
      }
    });
    ran = ctx.sys.commands->Run(c);
  }  // the progress worker has ended here
  if (!ran) return Fail(ran.error());
  if (ran->exit_code >= 8) return Fail("copy failed: " + LastLine(ran->output));
  return {};
}

Status MakeJunction(Context& ctx, const std::string& link, const std::string& target) {
  // cmd takes a quoted path whole, so &, ^ and parentheses in a folder name stay part of it.
  Command c;
  c.program = "cmd";
  c.args = {"/c", "mklink", "/J", "\"" + link + "\"", "\"" + target + "\""};
  c.raw_args = true;
  auto ran = ctx.sys.commands->Run(c);
  if (!ran) return Fail(LastLine(""));
  if (ran->exit_code != 0) return Fail(LastLine(ran->output));
  return {};
}

vk::Result<Result> Move(Context& ctx, const std::string& path_in, const std::string& dest, const ProgressFn& progress) {
  auto lock = TryMoveLock();
  if (!lock.owns_lock()) return Fail(kBusy);
  Files& files = *ctx.sys.files;
  Volumes& volumes = *ctx.sys.volumes;
  const std::string s = path::Clean(path_in);
  const std::string n = path::Base(s);
  auto report = [&](const char* stage, double percent) {
    if (progress) progress(Progress{n, stage, percent});
  };
  report("checking", 0);

  auto info = files.Lstat(s);
  if (!info || !info->dir || info->link) return Fail("that folder isn't a regular install folder (already moved, or missing)");

  const Install* found = nullptr;
  auto installs = Enumerate(ctx);
  for (const auto& i : installs)
    if (Lower(i.path) == Lower(s)) {
      found = &i;
      break;
    }
  if (!found) return Fail("that folder isn't a program Windows lists as installed");
  if (!found->movable) return Fail("this install can't be moved: " + found->reason);

  const std::string v = volumes.VolumeName(dest);
  if (v.empty() || Lower(v) == Lower(volumes.VolumeName(s))) return Fail("choose a different drive");
  const std::string r = volumes.Root(v);
  if (r.empty() || !files.Stat(r)) return Fail(Strf("drive %s isn't available", v.c_str()));
  TRY_STATUS(CheckDestVolume(ctx, r));
  const std::string d = TRY(ChooseDest(ctx, path::Join({r, kMovedPrograms, n}), s));

  if (auto running = RunningFrom(ctx, s); !running.empty()) return Fail("close these first: " + Joined(running));
  Stats before = DirStatsLinks(files, s);
  if (before.links) return Fail("this install contains links to other folders, which can't be moved safely");
  const std::uint64_t b = before.bytes;
  auto free = volumes.FreeBytes(r);
  if (!free || *free < b + b / 50 + kSpareBytes)
    return Fail(Strf("not enough free space on %s (needs %s)", v.c_str(), Human(b).c_str()));

  TRY_STATUS(files.MakeDirs(path::Dir(d)));
  if (auto copied = Robocopy(ctx, s, d, b, [&](double p) { report("copying", p); }); !copied) {
    (void)files.RemoveAll(d);
    return Fail(copied.error());
  }

  report("verifying", 100);
  // The source is measured again too: a file added behind the copy's back
  // would otherwise be lost with the old copy.
  Stats after = DirStats(files, d);
  Stats source_now = DirStats(files, s);
  if (after.bytes != b || after.files != before.files || source_now.bytes != b || source_now.files != before.files) {
    (void)files.RemoveAll(d);
    return Fail(Strf("copy didn't match the original (%lld of %lld files); nothing was changed",
                     static_cast<long long>(after.files), static_cast<long long>(before.files)));
  }

  report("switching", 100);
  const std::string a = AsideName(files, s);
  if (auto moved = files.Rename(s, a); !moved) {
    (void)files.RemoveAll(d);
    return Fail(Wrap("couldn't take over the original folder (is something using it, or do you need admin rights?)",
                     moved.error()));
  }
  if (auto linked = MakeJunction(ctx, s, d); !linked) {
    (void)files.Rename(a, s);
    (void)files.RemoveAll(d);
    return Fail(Wrap("couldn't create the link", linked.error()));
  }
  if (auto read = files.List(s); !read) {
    (void)files.Remove(s);
    (void)files.Rename(a, s);
    (void)files.RemoveAll(d);
    return Fail(Wrap("link check failed, restored the original", read.error()));
  }

  report("cleaning", 100);
  Result result{d, b, {}};
  if (!files.RemoveAll(a))
    result.warning = Strf("Moved, but part of the old copy couldn't be deleted. Remove %s yourself to free the space.", a.c_str());
  report("done", 100);
  return result;
}

vk::Result<Result> Move(const Sys& sys, const std::string& path, const std::string& dest, const ProgressFn& progress) {
  Context ctx{sys};
  return Move(ctx, path, dest, progress);
}

}  // namespace vk::mover
