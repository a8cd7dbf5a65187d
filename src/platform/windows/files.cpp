#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/walk_engine.h"
#include "platform/windows/files_internal.h"
#include "platform/windows/win.h"

namespace vk {
namespace {

struct Find {
  HANDLE h;
  explicit Find(HANDLE v) : h(v) {}
  Find(const Find&) = delete;
  Find& operator=(const Find&) = delete;
  ~Find() {
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};

struct DirHold final : FolderHold {
  Handle h;
  explicit DirHold(HANDLE v) : h(v) {}
};

// Closing the handle releases the lock with it.
struct LockHold final : FileLock {
  Handle h;
  explicit LockHold(HANDLE v) : h(v) {}
};

Status WriteAll(HANDLE h, std::string_view data, const std::string& p) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), chunk, &n, nullptr)) return Fail(WinError(GetLastError(), "write", p));
    data.remove_prefix(n);
  }
  return {};
}

// Creates or truncates the file and writes it whole; with `flush`, on to the disk.
Status Write(const std::string& p, std::string_view data, bool flush) {
  Handle h(CreateFileW(Widen(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return Fail(WinError(GetLastError(), "open", p));
  TRY_STATUS(WriteAll(h.h, data, p));
  if (flush && !FlushFileBuffers(h.h)) return Fail(WinError(GetLastError(), "flush", p));
  HANDLE raw = h.h;
  h.h = nullptr;
  if (!CloseHandle(raw)) return Fail(WinError(GetLastError(), "close", p));
  return {};
}

// Reads up to the buffer's size, fewer only at the end of the file.
Result<std::size_t> ReadFull(HANDLE h, char* buf, std::size_t size, const std::string& p) {
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    if (!::ReadFile(h, buf + got, static_cast<DWORD>(size - got), &n, nullptr))
      return Fail(WinError(GetLastError(), "read", p));
    if (n == 0) break;
    got += n;
  }
  return got;
}

Result<Handle> OpenToRead(const std::string& p) {
  Handle h(CreateFileW(Widen(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return Fail(WinError(GetLastError(), "open", p));
  return h;
}

std::uint64_t Join64(DWORD hi, DWORD lo) { return (static_cast<std::uint64_t>(hi) << 32) | lo; }

// A sync client's placeholder (OneDrive's among them): IO_REPARSE_TAG_CLOUD and its sixteen kinds.
bool IsCloudTag(DWORD tag) { return (tag & 0xFFFF0FFFu) == 0x9000001Au; }

// A folder that is any reparse point but a sync client's placeholder, which
// holds its own files, or a file that is a name surrogate (symbolic link), is
// a link: never entered, counted or followed.
bool IsLink(DWORD attrs, DWORD tag) {
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return !IsCloudTag(tag);
  return IsReparseTagNameSurrogate(tag) || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// A placeholder's data stays online until it is read; older headers lack the first two.
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kRecallOnOpen = 0x00040000;

bool IsCloud(DWORD attrs) { return (attrs & (kRecallOnDataAccess | kRecallOnOpen | FILE_ATTRIBUTE_OFFLINE)) != 0; }

void Fill(FileInfo& info, DWORD attrs, DWORD tag, std::uint64_t size, std::uint64_t mtime) {
  info.link = IsLink(attrs, tag);
  info.dir = !info.link && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  info.regular = !info.link && !info.dir && !(attrs & FILE_ATTRIBUTE_DEVICE);
  info.readonly = attrs & FILE_ATTRIBUTE_READONLY;
  info.hidden = attrs & FILE_ATTRIBUTE_HIDDEN;
  info.size = info.regular ? size : 0;
  info.mtime = FromFiletime(mtime);
  info.cloud = IsCloud(attrs);
}

std::uint64_t Ticks(const FILETIME& t) { return Join64(t.dwHighDateTime, t.dwLowDateTime); }

// The walk's system calls: a folder is opened by path and read with
// GetFileInformationByHandleEx, a buffer of entries per call, into one
// buffer for the whole walk; sizes, kinds and ids come from the listing, so
// no file is ever opened. Every folder of a walk lies on its root's volume,
// since links are never entered.
struct WalkReader {
  using Raw = winfiles::Listed;
  struct Dir {
    Handle h;
  };
  static constexpr std::size_t kBufBytes = std::size_t{64} * 1024;
  std::vector<std::uint64_t> buf = std::vector<std::uint64_t>(kBufBytes / sizeof(std::uint64_t));
  std::string name;
  std::uint64_t volume = 0;

  // A child is opened as it is, so a folder swapped for a link meanwhile is
  // listed as the link's own empty folder, never followed.
  bool Open(Dir& d, Dir* parent, std::string_view, const std::string& path, Error& err) {
    DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE | (parent ? 0 : FILE_READ_ATTRIBUTES);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (parent ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    d.h = Handle(CreateFileW(winfiles::LongPath(path).c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                             nullptr));
    if (!d.h) {
      err = WinError(GetLastError(), "open", path);
      return false;
    }
    if (parent) return true;
    // The root alone is read for its kind and its volume, hence its read-attributes access.
    BY_HANDLE_FILE_INFORMATION bi{};
    if (!GetFileInformationByHandle(d.h.h, &bi)) {
      err = WinError(GetLastError(), "open", path);
      return false;
    }
    if (!(bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      err = WinError(ERROR_DIRECTORY, "open", path);
      return false;
    }
    volume = bi.dwVolumeSerialNumber;
    return true;
  }

  template <class Each>
  bool Read(Dir& d, const std::string& path, Each&& each, Error& err) {
    for (;;) {
      if (!GetFileInformationByHandleEx(d.h.h, FileIdBothDirectoryInfo, buf.data(), kBufBytes)) {
        DWORD code = GetLastError();
        // The end; a volume's root has no "." or "..", so its first call may find nothing.
        if (code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND) return true;
        err = WinError(code, "list", path);
        return false;
      }
      const auto* at = reinterpret_cast<const char*>(buf.data());
      for (;;) {
        const auto& e = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
        std::u16string_view n(reinterpret_cast<const char16_t*>(e.FileName), e.FileNameLength / sizeof(wchar_t));
        if (n != u"." && n != u"..") {
          name.resize(n.size() * 3);
          name.resize(Utf16ToWtf8(n, name.data()));
          Raw raw{e.FileAttributes,
                  e.EaSize,
                  static_cast<std::uint64_t>(e.EndOfFile.QuadPart),
                  static_cast<std::uint64_t>(e.AllocationSize.QuadPart),
                  static_cast<std::uint64_t>(e.FileId.QuadPart),
                  static_cast<std::uint64_t>(e.LastWriteTime.QuadPart)};
          if (!each(std::string_view(name), raw, 0)) return true;
        }
        if (e.NextEntryOffset == 0) break;
        at += e.NextEntryOffset;
      }
    }
  }

  void Close(Dir& d) { d.h.Reset(); }
  bool IsDir(const Raw& raw) const { return winfiles::Enters(raw); }
  void Fill(FileInfo& info, const Raw& raw) const { winfiles::Fill(info, raw, volume); }
  Error EntryError(int code, const std::string& path) const {
    return WinError(static_cast<DWORD>(code), "lstat", path);
  }
};

constexpr int kReplaceAttempts = 80;  // 25 ms apart: two seconds

struct WinFiles final : Files {
  Result<FileInfo> Lstat(const std::string& p) override {
    std::wstring w = Widen(p);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data))
      return Fail(WinError(GetLastError(), "GetFileAttributesEx", p));
    // A reparse point whose tag cannot be read is taken for a link.
    DWORD tag = IO_REPARSE_TAG_SYMLINK;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      WIN32_FIND_DATAW fd{};
      Find f(FindFirstFileW(w.c_str(), &fd));
      if (f.h != INVALID_HANDLE_VALUE) tag = fd.dwReserved0;
    }
    FileInfo info;
    info.name = path::Base(p);
    Fill(info, data.dwFileAttributes, tag, Join64(data.nFileSizeHigh, data.nFileSizeLow), Ticks(data.ftLastWriteTime));
    return info;
  }

  Result<FileInfo> Figures(const std::string& p) override {
    // The entry itself, never where a link leads; reading its attributes reads no data.
    Handle h(CreateFileW(winfiles::LongPath(p).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "open", p));
    BY_HANDLE_FILE_INFORMATION bi{};
    FILE_STANDARD_INFO si{};
    if (!GetFileInformationByHandle(h.h, &bi) || !GetFileInformationByHandleEx(h.h, FileStandardInfo, &si, sizeof si))
      return Fail(WinError(GetLastError(), "stat", p));
    // A reparse point whose tag cannot be read is taken for a link, as in Lstat.
    DWORD tag = IO_REPARSE_TAG_SYMLINK;
    if (FILE_ATTRIBUTE_TAG_INFO ti{}; (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                                      GetFileInformationByHandleEx(h.h, FileAttributeTagInfo, &ti, sizeof ti))
      tag = ti.ReparseTag;
    FileInfo info;
    info.name = path::Base(p);
    winfiles::Fill(info,
                   {bi.dwFileAttributes, tag, static_cast<std::uint64_t>(si.EndOfFile.QuadPart),
                    static_cast<std::uint64_t>(si.AllocationSize.QuadPart), Join64(bi.nFileIndexHigh, bi.nFileIndexLow),
                    Ticks(bi.ftLastWriteTime)},
                   bi.dwVolumeSerialNumber);
    info.links = bi.nNumberOfLinks;
    return info;
  }

  Result<FileId> Identity(const std::string& p) override {
    // The link itself, not where it leads.
    Handle h(CreateFileW(Widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "open", p));
    BY_HANDLE_FILE_INFORMATION bi{};
    if (!GetFileInformationByHandle(h.h, &bi)) return Fail(WinError(GetLastError(), "open", p));
    return FileId{bi.dwVolumeSerialNumber, Join64(bi.nFileIndexHigh, bi.nFileIndexLow)};
  }

  Status Scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) override {
    WalkReader r;
    WalkReader::Dir d;
    Error err;
    FileInfo info;
    auto each = [&](std::string_view name, const WalkReader::Raw& raw, int) {
      info.name.assign(name);
      r.Fill(info, raw);
      fn(info);
      return true;
    };
    if (!r.Open(d, nullptr, {}, dir, err) || !r.Read(d, dir, each, err)) return Fail(err);
    return {};
  }

  Result<std::vector<FileInfo>> List(const std::string& dir) override {
    std::vector<FileInfo> out;
    TRY_STATUS(Scan(dir, [&](const FileInfo& i) { out.push_back(i); }));
    std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return out;
  }

  Status MakeDirs(const std::string& p) override {
    std::wstring w = Widen(p);
    DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
      return Fail(WinError(ERROR_ALREADY_EXISTS, "mkdir", p));
    }
    std::string parent = path::Dir(p);
    if (parent != p && parent != "." && !parent.empty()) TRY_STATUS(MakeDirs(parent));
    if (!CreateDirectoryW(w.c_str(), nullptr)) {
      DWORD err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS) return Fail(WinError(err, "mkdir", p));
    }
    return {};
  }

  Result<std::string> ReadFile(const std::string& p) override { return ReadFileUpTo(p, SIZE_MAX); }

  Result<std::string> ReadFileUpTo(const std::string& p, std::size_t max_bytes) override {
    Handle h(CreateFileW(Widen(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "open", p));
    std::string out;
    char buf[65536];
    while (out.size() < max_bytes) {
      DWORD n = 0;
      auto want = static_cast<DWORD>(std::min(sizeof buf, max_bytes - out.size()));
      if (!::ReadFile(h.h, buf, want, &n, nullptr)) return Fail(WinError(GetLastError(), "read", p));
      if (n == 0) break;
      out.append(buf, n);
    }
    return out;
  }

  Result<std::unique_ptr<FileReader>> OpenRead(const std::string& p) override { return winfiles::OpenReader(p); }

  Status WriteFile(const std::string& p, std::string_view data) override { return Write(p, data, false); }

  Status SaveFile(const std::string& p, std::string_view data) override {
    std::string tmp = p + ".tmp";
    TRY_STATUS(Write(tmp, data, true));
    // A file someone has open, even with delete sharing, cannot be replaced:
    // a reader holds it for a moment (this program's own, a scanner), so the
    // replace is tried again for a while before it fails.
    const std::wstring from = Widen(tmp), to = Widen(p);
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
      DWORD e = GetLastError();
      if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt == kReplaceAttempts) {
        std::string both = tmp;
        both += ' ';
        both += p;
        return Fail(WinError(e, "rename", both));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

  Result<bool> HoldsContent(const std::string& whole, const std::string& part) override {
    Handle fa = TRY(OpenToRead(whole));
    Handle fb = TRY(OpenToRead(part));
    std::vector<char> x(1 << 20), y(1 << 20);
    ContentMatch match;
    for (;;) {
      std::size_t n = TRY(ReadFull(fa.h, x.data(), x.size(), whole));
      std::size_t m = TRY(ReadFull(fb.h, y.data(), y.size(), part));
      if (!match.Feed({x.data(), n}, {y.data(), m})) return false;
      if (m < y.size()) return true;
    }
  }

  Status ProtectFolder(const std::string& dir) override { return winfiles::ProtectFolder(dir); }

  Result<std::unique_ptr<FileLock>> TryMachineLock(const std::string& name) override {
    // The object exists exactly while one process holds it open: made anew,
    // it is ours; already there, or another account's that we may not open,
    // someone else holds it. Closing the handle, from any thread or by the
    // process ending, lets it go.
    HANDLE h = CreateMutexW(nullptr, FALSE, Widen("Global\\" + name).c_str());
    DWORD e = GetLastError();
    auto held = std::make_unique<LockHold>(h);
    if (!h && e != ERROR_ACCESS_DENIED) return Fail(WinError(e, "lock", name));
    if (!h || e == ERROR_ALREADY_EXISTS) return std::unique_ptr<FileLock>();
    return std::unique_ptr<FileLock>(std::move(held));
  }

  Result<std::unique_ptr<FileLock>> TryLock(const std::string& p) override {
    auto held = std::make_unique<LockHold>(CreateFileW(Widen(p).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held->h) {
      DWORD e = GetLastError();
      // Opened by a holder that shares nothing: as busy as a lock.
      if (e == ERROR_SHARING_VIOLATION) return std::unique_ptr<FileLock>();
      return Fail(WinError(e, "open", p));
    }
    OVERLAPPED at{};
    if (!LockFileEx(held->h.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      DWORD e = GetLastError();
      if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return std::unique_ptr<FileLock>();
      return Fail(WinError(e, "lock", p));
    }
    return std::unique_ptr<FileLock>(std::move(held));
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
      return Fail(WinError(GetLastError(), "rename", from + " " + to));
    return {};
  }

  Status Remove(const std::string& p) override {
    std::wstring w = Widen(p);
    if (DeleteFileW(w.c_str())) return {};
    DWORD e = GetLastError();
    if (RemoveDirectoryW(w.c_str())) return {};
    DWORD e1 = GetLastError();
    // Report the error of the call that matched what the path is.
    DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Fail(WinError(e, "remove", p));
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Fail(WinError(e1, "remove", p));
    if ((attrs & FILE_ATTRIBUTE_READONLY) && SetFileAttributesW(w.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) {
      if (DeleteFileW(w.c_str())) return {};
      e = GetLastError();
      SetFileAttributesW(w.c_str(), attrs);  // a file that stays keeps its flag
    }
    return Fail(WinError(e, "remove", p));
  }

  Result<std::string> RealPath(const std::string& p) override {
    Handle h(CreateFileW(Widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "resolve", p));
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetFinalPathNameByHandleW(h.h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
      if (n == 0) return Fail(WinError(GetLastError(), "resolve", p));
      if (n < buf.size()) {
        buf.resize(n);
        break;
      }
      buf.resize(n);
    }
    // The answer has the \\?\ form; users know the drive-letter and UNC forms.
    if (buf.starts_with(L"\\\\?\\UNC\\"))
      buf.replace(0, 8, L"\\\\");
    else if (buf.starts_with(L"\\\\?\\"))
      buf.erase(0, 4);
    return Narrow(buf);
  }

  Result<FileInfo> Stat(const std::string& p) override {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT resolves links to their target.
    Handle h(CreateFileW(Widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return Fail(WinError(GetLastError(), "stat", p));
    BY_HANDLE_FILE_INFORMATION bi{};
    if (!GetFileInformationByHandle(h.h, &bi)) return Fail(WinError(GetLastError(), "stat", p));
    FileInfo info;
    info.name = path::Base(p);
    Fill(info, bi.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0, Join64(bi.nFileSizeHigh, bi.nFileSizeLow),
         Ticks(bi.ftLastWriteTime));
    return info;
  }

  Status Walk(const std::string& dir, WalkOrder order, const WalkFn& fn) override {
    WalkReader r;
    return walk_engine::Walk(r, dir, order, fn);
  }

  Result<std::unique_ptr<FolderHold>> Hold(const std::string& dir) override {
    // Listing access makes the share mode count: without FILE_SHARE_DELETE no
    // one can open the folder for deletion, which a rename or move needs.
    auto h = std::make_unique<DirHold>(CreateFileW(Widen(dir).c_str(),
                                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h->h) return Fail(WinError(GetLastError(), "open", dir));
    BY_HANDLE_FILE_INFORMATION bhi{};
    if (!GetFileInformationByHandle(h->h.h, &bhi)) return Fail(WinError(GetLastError(), "open", dir));
    if (!(bhi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (bhi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return Fail(WinError(ERROR_DIRECTORY, "open", dir));
    return h;
  }
};

}  // namespace

// A path for CreateFileW. Long paths take the \\?\ form, which lifts the
// MAX_PATH limit (walk paths are clean, as that form needs); a bare drive
// stands for its root, as in a search pattern.
std::wstring winfiles::LongPath(const std::string& path) {
  std::wstring w = Widen(path);
  if (w.size() > 240 && !w.starts_with(L"\\\\?\\")) {
    if (w.starts_with(L"\\\\"))
      w.replace(0, 2, L"\\\\?\\UNC\\");
    else
      w.insert(0, L"\\\\?\\");
  }
  if (w.size() == 2 && w[1] == L':') w += L'\\';
  return w;
}

bool winfiles::Enters(const Listed& e) { return !IsLink(e.attrs, e.tag) && (e.attrs & FILE_ATTRIBUTE_DIRECTORY); }

void winfiles::Fill(FileInfo& info, const Listed& e, std::uint64_t volume) {
  vk::Fill(info, e.attrs, e.tag, e.size, e.mtime);
  info.allocated = info.regular && !info.cloud ? e.allocated : 0;
  // A file system without file ids (FAT, some shares) lists 0, which would make every file one.
  info.id = e.file ? FileId{volume, e.file} : FileId{};
  info.links = 0;
}

Files& NativeFiles() {
  static WinFiles f;
  return f;
}

}  // namespace vk
