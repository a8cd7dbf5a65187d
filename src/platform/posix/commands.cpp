#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/commands.h"
#include "platform/native.h"
#include "platform/posix/posix_error.h"

extern char** environ;

namespace vk {
namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct FileActions {
  posix_spawn_file_actions_t a;
  FileActions() { posix_spawn_file_actions_init(&a); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&a); }
};

struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

// The child starts in a process group of its own, with default signal handling.
void Prepare(SpawnAttr& attr) {
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr.a, &none);
  posix_spawnattr_setsigdefault(&attr.a, &defaults);
  posix_spawnattr_setpgroup(&attr.a, 0);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

Result<pid_t> Spawn(const Command& c, FileActions& fa, SpawnAttr& attr) {
  if (!c.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa.a, c.dir.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, c.program.c_str(), &fa.a, &attr.a, argv.data(), environ);
  if (err != 0) return Fail(PosixError(err, "start", c.program));
  return pid;
}

std::uint32_t ExitCode(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

struct PosixCommands final : Commands {
  Result<CommandResult> Run(const Command& c) override {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(PosixError(errno, "start", c.program));
    Fd read_end(fds[0]), write_end(fds[1]);
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.a, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.a, write_end.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.a, write_end.fd, 2);
    SpawnAttr attr;
    Prepare(attr);
    pid_t pid = TRY(Spawn(c, fa, attr));
    write_end.Reset();

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (c.timeout) deadline = Clock::now() + *c.timeout;
    CommandResult res;
    char buf[4096];
    for (;;) {
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        pollfd p{read_end.fd, POLLIN, 0};
        int n = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30))) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
          // The whole group goes, so nothing it started keeps the pipe open.
          ::kill(-pid, SIGKILL);
          res.timed_out = true;
          break;
        }
      }
      ssize_t n = ::read(read_end.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      res.output.append(buf, static_cast<std::size_t>(n));
    }
    res.exit_code = ExitCode(WaitFor(pid));
    return res;
  }

  Status Start(const Command& c) override {
    FileActions fa;
    SpawnAttr attr;
    Prepare(attr);
    pid_t pid = TRY(Spawn(c, fa, attr));
    // Someone has to collect its exit status so it does not linger as a zombie.
    try {
      std::thread([pid] { WaitFor(pid); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: it stays a zombie until this process ends.
    }
    return {};
  }
};

}  // namespace

Commands& NativeCommands() {
  static PosixCommands c;
  return c;
}

}  // namespace vk
