#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/walk_engine.h"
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

std::uint64_t join64(DWORD hi, DWORD lo) { return (static_cast<std::uint64_t>(hi) << 32) | lo; }

// A folder that is any reparse point, or a file that is a name surrogate
// (symbolic link), is a link: never entered, counted or followed.
bool is_link(DWORD attrs, DWORD tag) {
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return true;
  return IsReparseTagNameSurrogate(tag) || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

void fill(FileInfo& info, DWORD attrs, DWORD tag, std::uint64_t size, const FILETIME& mtime) {
  info.link = is_link(attrs, tag);
  info.dir = !info.link && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  info.regular = !info.link && !info.dir && !(attrs & FILE_ATTRIBUTE_DEVICE);
  info.readonly = attrs & FILE_ATTRIBUTE_READONLY;
  info.size = info.regular ? size : 0;
  info.mtime = from_filetime(join64(mtime.dwHighDateTime, mtime.dwLowDateTime));
}

// The walk's system calls: FindFirstFileExW with the basic info level and
// large fetch, sizes and kinds from the find data, names converted into
// buffers reused for the whole walk.
struct WalkReader {
  struct Raw {
    DWORD attrs;
    DWORD tag;
    std::uint64_t size;
    FILETIME mtime;
  };
  struct Dir {};
  std::wstring pattern;
  std::string name;

  bool open(Dir&, Dir*, std::string_view, const std::string&, Error&) { return true; }

  // The path as a search pattern; long paths take the \\?\ form, which
  // lifts the MAX_PATH limit (walk paths are clean, as that form needs).
  void make_pattern(const std::string& path) {
    pattern.resize(path.size() + 16);
    int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), pattern.data(),
                                static_cast<int>(pattern.size()));
    pattern.resize(n > 0 ? n : 0);
    if (pattern.size() > 240 && pattern.rfind(L"\\\\?\\", 0) != 0) {
      if (pattern.rfind(L"\\\\", 0) == 0)
        pattern.replace(0, 2, L"\\\\?\\UNC\\");
      else
        pattern.insert(0, L"\\\\?\\");
    }
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
  }

  template <class Each>
  bool read(Dir&, const std::string& path, Each&& each, Error& err) {
    make_pattern(path);
    WIN32_FIND_DATAW fd{};
    Find f(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (f.h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty volume root
      err = win_error(code, "open", path);
      return false;
    }
    do {
      const wchar_t* n = fd.cFileName;
      if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
      int len = static_cast<int>(wcslen(n));
      name.resize(static_cast<std::size_t>(len) * 3);
      int m = WideCharToMultiByte(CP_UTF8, 0, n, len, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
      name.resize(m > 0 ? m : 0);
      Raw raw{fd.dwFileAttributes, fd.dwReserved0, join64(fd.nFileSizeHigh, fd.nFileSizeLow), fd.ftLastWriteTime};
      if (!each(std::string_view(name), raw, 0)) return true;
    } while (FindNextFileW(f.h, &fd));
    DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
      err = win_error(code, "FindNextFile", path);
      return false;
    }
    return true;
  }

  void close(Dir&) {}
  bool is_dir(const Raw& raw) const { return !is_link(raw.attrs, raw.tag) && (raw.attrs & FILE_ATTRIBUTE_DIRECTORY); }
  void fill(FileInfo& info, const Raw& raw) const { vk::fill(info, raw.attrs, raw.tag, raw.size, raw.mtime); }
  Error entry_error(int code, const std::string& path) const { return win_error(static_cast<DWORD>(code), "lstat", path); }
};

struct WinFiles final : Files {
  Result<FileInfo> lstat(const std::string& p) override {
    std::wstring w = widen(p);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return fail(win_error(GetLastError(), "GetFileAttributesEx", p));
    // A reparse point whose tag cannot be read is taken for a link.
    DWORD tag = IO_REPARSE_TAG_SYMLINK;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      WIN32_FIND_DATAW fd{};
      Find f(FindFirstFileW(w.c_str(), &fd));
      if (f.h != INVALID_HANDLE_VALUE) tag = fd.dwReserved0;
    }
    FileInfo info;
    info.name = path::base(p);
    fill(info, data.dwFileAttributes, tag, join64(data.nFileSizeHigh, data.nFileSizeLow), data.ftLastWriteTime);
    return info;
  }

  Status scan(const std::string& dir, const std::function<void(const FileInfo&)>& fn) override {
    std::wstring pattern = widen(dir);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW fd{};
    Find f(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (f.h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) return {};  // an empty volume root
      return fail(win_error(err, "open", dir));
    }
    FileInfo info;
    do {
      const wchar_t* n = fd.cFileName;
      if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
      info.name = narrow(n);
      fill(info, fd.dwFileAttributes, fd.dwReserved0, join64(fd.nFileSizeHigh, fd.nFileSizeLow), fd.ftLastWriteTime);
      fn(info);
    } while (FindNextFileW(f.h, &fd));
    DWORD err = GetLastError();
    if (err != ERROR_NO_MORE_FILES) return fail(win_error(err, "FindNextFile", dir));
    return {};
  }

  Result<std::vector<FileInfo>> list(const std::string& dir) override {
    std::vector<FileInfo> out;
    TRY_STATUS(scan(dir, [&](const FileInfo& i) { out.push_back(i); }));
    std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return out;
  }

  Status make_dirs(const std::string& p) override {
    std::wstring w = widen(p);
    DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
      return fail(win_error(ERROR_ALREADY_EXISTS, "mkdir", p));
    }
    std::string parent = path::dir(p);
    if (parent != p && parent != "." && !parent.empty()) TRY_STATUS(make_dirs(parent));
    if (!CreateDirectoryW(w.c_str(), nullptr)) {
      DWORD err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS) return fail(win_error(err, "mkdir", p));
    }
    return {};
  }

  Result<std::string> read_file(const std::string& p) override {
    Handle h(CreateFileW(widen(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return fail(win_error(GetLastError(), "open", p));
    std::string out;
    char buf[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(h.h, buf, sizeof buf, &n, nullptr)) return fail(win_error(GetLastError(), "read", p));
      if (n == 0) break;
      out.append(buf, n);
    }
    return out;
  }

  Status write_file(const std::string& p, std::string_view data) override {
    Handle h(CreateFileW(widen(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return fail(win_error(GetLastError(), "open", p));
    while (!data.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
      DWORD n = 0;
      if (!WriteFile(h.h, data.data(), chunk, &n, nullptr)) return fail(win_error(GetLastError(), "write", p));
      data.remove_prefix(n);
    }
    HANDLE raw = h.h;
    h.h = nullptr;
    if (!CloseHandle(raw)) return fail(win_error(GetLastError(), "close", p));
    return {};
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
      return fail(win_error(GetLastError(), "rename", from + " " + to));
    return {};
  }

  Status remove(const std::string& p) override {
    std::wstring w = widen(p);
    if (DeleteFileW(w.c_str())) return {};
    DWORD e = GetLastError();
    if (RemoveDirectoryW(w.c_str())) return {};
    DWORD e1 = GetLastError();
    // Report the error of the call that matched what the path is.
    DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return fail(win_error(e, "remove", p));
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return fail(win_error(e1, "remove", p));
    if ((attrs & FILE_ATTRIBUTE_READONLY) && SetFileAttributesW(w.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) {
      if (DeleteFileW(w.c_str())) return {};
      e = GetLastError();
      SetFileAttributesW(w.c_str(), attrs);  // a file that stays keeps its flag
    }
    return fail(win_error(e, "remove", p));
  }

  Status remove_all(const std::string& p) override {
    auto info = lstat(p);
    if (!info) {
      if (not_found(info.error())) return {};
      return fail(info.error());
    }
    if (info->dir) {
      auto entries = list(p);
      if (!entries) return fail(entries.error());
      for (const auto& e : *entries) TRY_STATUS(remove_all(path::join({p, e.name})));
    }
    auto r = remove(p);
    if (!r && !not_found(r.error())) return r;
    return {};
  }

  Result<std::string> RealPath(const std::string& p) override {
    Handle h(CreateFileW(widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return fail(win_error(GetLastError(), "resolve", p));
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetFinalPathNameByHandleW(h.h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
      if (n == 0) return fail(win_error(GetLastError(), "resolve", p));
      if (n < buf.size()) {
        buf.resize(n);
        break;
      }
      buf.resize(n);
    }
    // The answer has the \\?\ form; users know the drive-letter and UNC forms.
    if (buf.starts_with(L"\\\\?\\UNC\\")) buf.replace(0, 8, L"\\\\");
    else if (buf.starts_with(L"\\\\?\\")) buf.erase(0, 4);
    return narrow(buf);
  }

  Result<FileInfo> stat(const std::string& p) override {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT resolves links to their target.
    Handle h(CreateFileW(widen(p).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return fail(win_error(GetLastError(), "stat", p));
    BY_HANDLE_FILE_INFORMATION bi{};
    if (!GetFileInformationByHandle(h.h, &bi)) return fail(win_error(GetLastError(), "stat", p));
    FileInfo info;
    info.name = path::base(p);
    fill(info, bi.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0, join64(bi.nFileSizeHigh, bi.nFileSizeLow),
         bi.ftLastWriteTime);
    return info;
  }

  Status walk(const std::string& dir, WalkOrder order, const WalkFn& fn) override {
    WalkReader r;
    return walk_engine::walk(r, dir, order, fn);
  }

  Result<std::unique_ptr<FolderHold>> hold(const std::string& dir) override {
    // Listing access makes the share mode count: without FILE_SHARE_DELETE no
    // one can open the folder for deletion, which a rename or move needs.
    auto h = std::make_unique<DirHold>(CreateFileW(widen(dir).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h->h) return fail(win_error(GetLastError(), "open", dir));
    BY_HANDLE_FILE_INFORMATION bhi{};
    if (!GetFileInformationByHandle(h->h.h, &bhi)) return fail(win_error(GetLastError(), "open", dir));
    if (!(bhi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (bhi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return fail(win_error(ERROR_DIRECTORY, "open", dir));
    return h;
  }
};

}  // namespace

Files& native_files() {
  static WinFiles f;
  return f;
}

}  // namespace vk
