/* A stand-in for robocopy, for Wine, whose own exits 16 with the mover's
 * flags. Built as robocopy.exe and put beside a copy of veskari.exe, where the
 * program looks first. It copies the tree of its first argument into its
 * second (links left out, files already there with their size skipped) and
 * exits 1 when it copied something, 0 when not, 16 on a failure. The other
 * arguments are the mover's flags, which it takes as given.
 *   VESKARI_COPIER_PAUSE  a file path: after the first file, the copier writes
 *                         that path + ".copying" (with its process id) and waits
 *                         until the path itself exists. */
#include <wchar.h>
#include <windows.h>

#include <shellapi.h>

static int copied = 0;
static wchar_t pause_at[MAX_PATH];

static void Paused(void) {
  wchar_t marker[MAX_PATH + 16];
  char pid[32];
  DWORD done = 0;
  wsprintfW(marker, L"%s.copying", pause_at);
  HANDLE f = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f != INVALID_HANDLE_VALUE) {
    wsprintfA(pid, "%lu", GetCurrentProcessId());
    WriteFile(f, pid, (DWORD)lstrlenA(pid), &done, NULL);
    CloseHandle(f);
  }
  while (GetFileAttributesW(pause_at) == INVALID_FILE_ATTRIBUTES) Sleep(50);
}

static int Copy(const wchar_t* src, const wchar_t* dst) {
  wchar_t pattern[MAX_PATH * 2], from[MAX_PATH * 2], to[MAX_PATH * 2];
  WIN32_FIND_DATAW e;
  if (!CreateDirectoryW(dst, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  wsprintfW(pattern, L"%s\\*", src);
  HANDLE h = FindFirstFileW(pattern, &e);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  do {
    if (!wcscmp(e.cFileName, L".") || !wcscmp(e.cFileName, L"..")) continue;
    if (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    wsprintfW(from, L"%s\\%s", src, e.cFileName);
    wsprintfW(to, L"%s\\%s", dst, e.cFileName);
    if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = Copy(from, to) && ok;
      continue;
    }
    WIN32_FILE_ATTRIBUTE_DATA there;
    if (GetFileAttributesExW(to, GetFileExInfoStandard, &there) && there.nFileSizeHigh == e.nFileSizeHigh &&
        there.nFileSizeLow == e.nFileSizeLow)
      continue;
    if (!CopyFileW(from, to, FALSE)) {
      ok = 0;
      continue;
    }
    if (!copied++ && pause_at[0]) Paused();
  } while (FindNextFileW(h, &e));
  FindClose(h);
  return ok;
}

int wmain(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 16;
  if (!GetEnvironmentVariableW(L"VESKARI_COPIER_PAUSE", pause_at, MAX_PATH)) pause_at[0] = 0;
  int ok = Copy(argv[1], argv[2]);
  LocalFree(argv);
  if (!ok) return 16;
  return copied ? 1 : 0;
}
