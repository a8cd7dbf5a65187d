/* A program the Windows tests start to see what it received:
 *   VESKARI_CHILD_OUT   the file it writes (required)
 *   VESKARI_CHILD_WAIT  the name of an event it waits for first, at most 30 seconds
 * The file's first line is "released", "timed out" or "no wait"; then each
 * argument on a line of its own, UTF-8. It is written under another name and
 * renamed, so a reader never sees half of it. */
#include <wchar.h>
#include <windows.h>

#include <shellapi.h>

static void Put(HANDLE f, const wchar_t* text) {
  char buf[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, NULL, NULL);
  DWORD done = 0;
  if (n > 1) WriteFile(f, buf, (DWORD)(n - 1), &done, NULL);
  WriteFile(f, "\n", 1, &done, NULL);
}

int wmain(void) {
  wchar_t out[MAX_PATH], tmp[MAX_PATH + 8], wait_name[256];
  if (!GetEnvironmentVariableW(L"VESKARI_CHILD_OUT", out, MAX_PATH)) return 2;
  const wchar_t* state = L"no wait";
  if (GetEnvironmentVariableW(L"VESKARI_CHILD_WAIT", wait_name, 256)) {
    HANDLE ev = OpenEventW(SYNCHRONIZE, FALSE, wait_name);
    if (!ev) return 3;
    state = WaitForSingleObject(ev, 30000) == WAIT_OBJECT_0 ? L"released" : L"timed out";
    CloseHandle(ev);
  }
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 4;
  wcscpy(tmp, out);
  wcscat(tmp, L".part");
  HANDLE f = CreateFileW(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) return 5;
  Put(f, state);
  for (int i = 1; i < argc; ++i) Put(f, argv[i]);
  CloseHandle(f);
  LocalFree(argv);
  return MoveFileExW(tmp, out, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
