#include "program/export_ncdu.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "appinfo/appinfo.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/clock.h"
#include "storage/ledger.h"
#include "storage/storage.h"

namespace vk::program {
namespace {

// Pieces this large keep the sink's calls few and the buffer small.
constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

// The export's text on its way to the sink; after the sink's first error
// nothing more is sent, and that error stands.
class Writer {
 public:
  explicit Writer(const ByteSink& sink) : sink_(sink) {}

  void Put(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kPieceBytes) Flush();
  }
  // Opens an info object with its name.
  void Name(std::string_view name) {
    Put("{\"name\":");
    Put(DumpJson(Json(std::string(name))));
  }
  // A figure; readers take one that is left out for zero.
  void Figure(std::string_view key, std::uint64_t value) {
    if (value == 0) return;
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(",\"");
    Put(key);
    Put("\":");
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  const Status& Flush() {
    if (status_ && !buf_.empty()) status_ = sink_(buf_);
    buf_.clear();
    return status_;
  }
  bool Ok() const { return status_.has_value(); }

 private:
  const ByteSink& sink_;
  std::string buf_;
  Status status_;
};

// The walk's entries as the export's text. The walk is depth first, folder
// before contents, so the arrays of the folders it is inside are the only
// ones open.
class Exporter {
 public:
  Exporter(Files& files, const std::string& folder, Writer& w) : files_(files), w_(w), open_{folder} {
    w_.Put("[");
    w_.Name(folder);
  }

  WalkStep Visit(const std::string& dir, const FileInfo& e, const Error* err) {
    if (info_open_) {
      info_open_ = false;
      // A folder that cannot be listed comes again at once, with its error.
      if (err && PathOf(dir, e.name) == open_.back()) {
        w_.Put(",\"read_error\":true}]");
        open_.pop_back();
        return w_.Ok() ? WalkStep::Continue : WalkStep::Stop;
      }
      w_.Put("}");
    }
    // An entry of `dir`: the folders below it are done.
    while (open_.size() > 1 && open_.back() != dir) {
      w_.Put("]");
      open_.pop_back();
    }
    w_.Put(",\n");
    if (err) {
      w_.Name(e.name);
      w_.Put(",\"read_error\":true}");
    } else if (e.dir) {
      w_.Put("[");
      w_.Name(e.name);
      open_.push_back(PathOf(dir, e.name));
      info_open_ = true;
    } else if (e.link) {
      w_.Name(e.name);
      w_.Put(",\"notreg\":true}");
    } else {
      PutFile(dir, e);
    }
    return w_.Ok() ? WalkStep::Continue : WalkStep::Stop;
  }

  // Closes what the walk left open.
  void Finish() {
    if (info_open_) w_.Put("}");
    for (std::size_t i = 0; i < open_.size(); ++i) w_.Put("]");
  }

 private:
  const std::string& PathOf(const std::string& dir, std::string_view name) {
    path_ = dir;
    JoinName(path_, name);
    return path_;
  }

  void PutFile(const std::string& dir, const FileInfo& listed) {
    FileInfo read;
    const FileInfo* f = &listed;
    // The Windows listing does not tell how many names a file has; the file does.
    if (listed.regular && listed.links == 0 && listed.id.Known()) {
      if (auto r = files_.Figures(PathOf(dir, listed.name)); r && r->regular) {
        read = std::move(*r);
        f = &read;
      }
    }
    const storage::Amount a = storage::AmountOf(*f);
    w_.Name(listed.name);
    w_.Figure("asize", static_cast<std::uint64_t>(a.size));
    w_.Figure("dsize", static_cast<std::uint64_t>(a.allocated));
    if (!f->regular) w_.Put(",\"notreg\":true");
    if (f->links > 1 && f->id.Known()) {
      w_.Figure("ino", f->id.file);
      w_.Put(",\"hlnkc\":true");
      w_.Figure("nlink", f->links);
    }
    w_.Put("}");
  }

  Files& files_;
  Writer& w_;
  std::vector<std::string> open_;  // the folders whose arrays are open, the root first
  bool info_open_ = true;          // the last one's info object, which a read error may still join
  std::string path_;
};

// The path as the standard library takes it; nothing for a name the system
// cannot convert (on Windows, one that is not UTF-16).
std::optional<std::filesystem::path> FsPath(const std::string& p) {
  try {
    return std::filesystem::path(std::u8string(p.begin(), p.end()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A folder named from the current one becomes a full path, as readers want the root's name.
std::string Absolute(const std::string& p) {
  if (path::IsAbs(p)) return p;
  auto relative = FsPath(p);
  if (!relative) return p;
  try {
    std::error_code ec;
    auto abs = std::filesystem::absolute(*relative, ec);
    if (ec) return p;
    auto u8 = abs.u8string();
    return {u8.begin(), u8.end()};
  } catch (const std::exception&) {
    return p;  // a name the system cannot convert stays relative, and is refused as such
  }
}

// The export into `file`, through a temporary beside it that replaces it once
// whole. The temporary is made new: a file or link already of that name is
// someone else's, never written through, replaced or removed.
Status ExportToFile(Files& files, const std::string& folder, const Time& now, const std::string& file) {
  const std::string tmp = file + ".tmp";
  Status made;
  {
    auto where = FsPath(tmp);
    if (!where) return Fail("couldn't create " + Quote(tmp) + ": the name cannot be converted");
    if (Exists(files, tmp)) return Fail("couldn't create " + Quote(tmp) + ": something of that name is already there");
#ifdef _WIN32
    // The C runtime has no exclusive mode; the check above stands alone.
    const std::ios::openmode made_new = std::ios::binary | std::ios::trunc;
#else
    const std::ios::openmode made_new = std::ios::binary | std::ios::out | std::ios::noreplace;
#endif
    std::ofstream out(*where, made_new);
    if (!out.is_open())
      return Fail(Strf("couldn't create %s: %s", Quote(tmp).c_str(), std::generic_category().message(errno).c_str()));
    auto write = [&out, &tmp](std::string_view bytes) -> Status {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) return Fail("couldn't write " + Quote(tmp));
      return {};
    };
    made = ExportNcdu(files, folder, now, write);
    out.close();
    if (made && out.fail()) made = Fail("couldn't write " + Quote(tmp));
  }
  if (made) made = files.Rename(tmp, file);
  if (!made) (void)files.Remove(tmp);
  return made;
}

}  // namespace

Status ExportNcdu(Files& files, const std::string& folder, const Time& now, const ByteSink& sink) {
  Writer w(sink);
  w.Put("[1,2,{\"progname\":\"veskari\",\"progver\":");
  w.Put(DumpJson(Json(appinfo::kVersion)));
  w.Put(",\"timestamp\":");
  w.Put(std::to_string(now.unix_seconds));
  w.Put("},\n");
  Exporter x(files, folder, w);
  TRY_STATUS(files.Walk(folder, WalkOrder::Names, [&x](const std::string& dir, const FileInfo& e, const Error* err) {
    return x.Visit(dir, e, err);
  }));
  x.Finish();
  w.Put("]\n");
  return w.Flush();
}

int RunExportNcdu(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output,
                  const ByteSink& standard_output) {
  std::vector<std::string> words;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i].size() > 1 && args[i][0] == '-')
      return PrintUsage(output, "export-ncdu: unknown option " + Quote(args[i]));
    words.push_back(args[i]);
  }
  if (words.empty() || words.size() > 2) return PrintUsage(output, "export-ncdu: name a folder and at most one file");
  auto folder = storage::ChosenFolder(*sys.files, Absolute(words[0]));
  if (!folder) {
    output.err("export-ncdu: " + Quote(words[0]) + ": " + folder.error().message);
    return 1;
  }
  const Time now = sys.clock->Now();
  Status done = words.size() == 1 || words[1] == "-" ? ExportNcdu(*sys.files, *folder, now, standard_output)
                                                     : ExportToFile(*sys.files, *folder, now, words[1]);
  if (!done) {
    output.err("export-ncdu: " + done.error().message);
    return 1;
  }
  return 0;
}

}  // namespace vk::program
