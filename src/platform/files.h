#pragma once
// The files port: entries read without following links, listing, walking, removing, renaming.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vk {

// Which file an entry is: every name of one file (hard links) answers the
// same. Zero where the source does not tell.
struct FileId {
  std::uint64_t volume = 0;  // the device (Linux) or the volume serial number (Windows)
  std::uint64_t file = 0;    // the inode or the file id
  bool Known() const { return volume != 0 || file != 0; }
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// What a file-system entry is, read without following a final link.
struct FileInfo {
  std::string name;      // last element
  bool dir = false;      // a real folder; never true for a link
  bool link = false;     // symbolic link, junction, mount point, any reparse-point folder; in a
                         // listing on Linux also a folder mounted there (another file system)
  bool regular = false;  // a plain file
  bool readonly = false;
  std::uint64_t size = 0;  // logical size of a file; 0 for folders and links
  Time mtime;
  // Filled where the source tells them; sources that do not leave them zero.
  std::uint64_t allocated = 0;  // bytes the file takes on disk; 0 when its data is online only, and
                                // for folders and links, as size
  FileId id;
  std::uint32_t links = 0;  // how many names the file has; 0 when the source does not tell
  bool cloud = false;       // a placeholder whose data is online only
  bool hidden = false;      // Windows: the hidden attribute; Linux: a name that starts with "."
};

// What a walk's visitor tells the walk to do next.
enum class WalkStep { Continue, SkipDir, Stop };

// The order of a walk: whatever the system gives (fastest), or byte order of
// the names within each folder.
enum class WalkOrder { Any, Names };

// Called by Files::Walk for every entry below its root. `dir` is the folder
// that holds the entry (its path is `dir` joined with `entry.name`, see
// JoinName); `entry` is reused between calls. `err` is set when the entry
// could not be looked up, and when a folder could not be listed: such a folder
// comes a second time, with its error.
using WalkFn = std::function<WalkStep(const std::string& dir, const FileInfo& entry, const Error* err)>;

// A folder held open while a walk works inside it. While held it cannot be
// renamed, moved or deleted (Windows: a handle without delete sharing), so a
// path through it cannot be swapped for a link. Released when destroyed.
struct FolderHold {
  virtual ~FolderHold() = default;
};

// A file held locked, so that no other process or thread can lock it too
// (Windows: LockFileEx; elsewhere flock). Released when destroyed.
struct FileLock {
  virtual ~FileLock() = default;
};

// A file open for reading its bytes. Closed when destroyed.
struct FileReader {
  virtual ~FileReader() = default;
  // Up to `buf.size()` bytes from `offset`; fewer only at the end of the file.
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buf) = 0;
};

// The file system. Paths are UTF-8 in the running system's syntax.
struct Files {
  virtual ~Files() = default;
  virtual Result<FileInfo> Lstat(const std::string& path) = 0;
  // The entries of a folder in byte order of their names, without "." and "..".
  virtual Result<std::vector<FileInfo>> List(const std::string& dir) = 0;
  // The same entries in the order the system gives them, handed over one by one
  // (the FileInfo is reused between calls). For hot walks.
  virtual Status Scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) = 0;
  // Makes the folder and its missing parents (0700 where permissions exist).
  virtual Status MakeDirs(const std::string& path) = 0;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // The file's first `max_bytes` bytes, or all of it when shorter: never
  // more, however large the file. The default, for doubles, cuts ReadFile's.
  virtual Result<std::string> ReadFileUpTo(const std::string& path, std::size_t max_bytes);
  // Opens the file for reading from any offset, read ahead as for one pass
  // from start to end. The default, for doubles, serves ReadFile's bytes.
  virtual Result<std::unique_ptr<FileReader>> OpenRead(const std::string& path);
  // Creates or truncates the file (0600 where permissions exist) and writes it whole.
  virtual Status WriteFile(const std::string& path, std::string_view data) = 0;
  // Renames, replacing an existing file at `to`.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Removes a file or an empty folder; a read-only file has the flag cleared and is tried again.
  virtual Status Remove(const std::string& path) = 0;
  // Removes a tree without following links inside it; a missing path is no
  // error. It goes on past what it cannot remove, so one locked entry keeps
  // only itself and the folders above it, and returns the first error. Built
  // on Lstat, List and Remove, so doubles that refuse an entry reach it too.
  virtual Status RemoveAll(const std::string& path);
  // Looks the path up following links (a junction reads as its target). The
  // default, for doubles without links, is Lstat.
  virtual Result<FileInfo> Stat(const std::string& path);
  // Walks the tree below `dir` depth first, each folder before its contents,
  // never entering or following a link; `dir` itself is listed as the system
  // lists it (a final link is followed). Sizes come from the listing. Returns
  // the error of listing `dir` itself; everything below comes to `fn`. The
  // default is built on List; adapters use the cheapest system calls.
  virtual Status Walk(const std::string& dir, WalkOrder order, const WalkFn& fn);
  // The path with every link in it resolved (symbolic links, junctions), in
  // the plain form a user would type. The default, for doubles without
  // links, refuses.
  virtual Result<std::string> RealPath(const std::string& path);
  // Which file or folder the path names, without following a final link. The
  // default, for doubles without identities, refuses.
  virtual Result<FileId> Identity(const std::string& path);
  // The entry as Lstat gives it, with its size, allocated bytes, id and
  // number of names read from the file itself without opening its contents:
  // a folder's listing on NTFS holds a hard-linked file's size as it was when
  // written through that name, so the figures of a file met under a second
  // name are read here. The default, for sources whose listing is exact, is Lstat.
  virtual Result<FileInfo> Figures(const std::string& path);
  // Holds a real folder; a link of any kind, a file or a missing path is an error.
  virtual Result<std::unique_ptr<FolderHold>> Hold(const std::string& dir) = 0;
  // Locks the file (made when missing) without waiting; null when someone
  // else holds it.
  virtual Result<std::unique_ptr<FileLock>> TryLock(const std::string& path) = 0;
  // Replaces the file whole: written as path + ".tmp", then renamed over it.
  // The adapters flush it to the disk first, so a crash leaves the old file or
  // the new one. The default, for doubles, does not flush.
  virtual Status SaveFile(const std::string& path, std::string_view data);
  // Whether `whole` holds every byte written to `part`: the same bytes, or
  // the same up to a point after which `part` holds only zeros or ends, as
  // a copy cut off mid-file leaves it. The default, for doubles, reads both whole.
  virtual Result<bool> HoldsContent(const std::string& whole, const std::string& part);
  // Makes a folder readable by everyone and changeable by administrators
  // only (Windows: Administrators and SYSTEM, and no rights inherited from
  // above). The default, and systems without such rights, change nothing.
  virtual Status ProtectFolder(const std::string& dir);
  // The lock one process of the whole machine holds at a time, whichever
  // account runs it (Windows: a Global\ named object; elsewhere a file in the
  // system's lock folder); null when someone else holds it (on Windows also
  // when it is another account's and cannot be opened). The default, for doubles, is a
  // lock file named `name` in the temp folder.
  virtual Result<std::unique_ptr<FileLock>> TryMachineLock(const std::string& name);
};

// The comparison behind HoldsContent, fed the two files chunk by chunk.
struct ContentMatch {
  bool cut = false;  // `part` left `whole` behind: from here on it may hold only zeros
  // The next chunks of each, read at the same offset; false once `part`
  // holds a byte that `whole` does not.
  bool Feed(std::string_view whole, std::string_view part);
};

// Appends an entry's name to the path of its folder, as walks build paths.
void JoinName(std::string& dir, std::string_view name);

// Whether the path can be looked up at all (as anything).
inline bool Exists(Files& files, const std::string& path) { return files.Lstat(path).has_value(); }

}  // namespace vk
