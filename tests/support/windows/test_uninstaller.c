/* A stand-in uninstaller for the Windows tests:
 *   test_uninstaller <exit code> [word ...]   prints the words on one line, exits with the code
 *   test_uninstaller sleep <milliseconds>     waits, then exits 0 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "sleep") == 0) {
    Sleep((DWORD)strtoul(argv[2], NULL, 10));
    return 0;
  }
  if (argc < 2) return 2;
  for (int i = 2; i < argc; ++i) printf(i > 2 ? " %s" : "%s", argv[i]);
  if (argc > 2) printf("\n");
  fflush(stdout);
  return (int)strtoul(argv[1], NULL, 10);
}
