// The floor under sizing a tree on Linux: every folder listed and every
// entry looked up, on a few threads taking folders from one stack, and
// nothing kept but the sum. What a cold walk costs here is the system's
// reads, not the program's work.
//   build/host/bench_walk_floor FOLDER [THREADS]   (8 threads by default)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Dirent64 {
  ino64_t ino;
  off64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> stack;
  int busy = 0;
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> files{0};
};

// Lists one folder: files add up, folders go on the stack.
void ListFolder(Shared& s, const std::string& path, std::vector<std::string>& subs) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buf[1 << 16];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const Dirent64*>(buf + at);
      at += d->reclen;
      const char* name = d->name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st {};
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        subs.push_back(path + "/" + name);
      } else if (!S_ISLNK(st.st_mode)) {
        s.bytes += static_cast<std::uint64_t>(st.st_size);
        ++s.files;
      }
    }
  }
  ::close(fd);
}

void Work(Shared& s) {
  std::vector<std::string> subs;
  std::unique_lock lock(s.mu);
  for (;;) {
    s.cv.wait(lock, [&] { return !s.stack.empty() || s.busy == 0; });
    if (s.stack.empty()) {
      s.cv.notify_all();
      return;
    }
    std::string path = std::move(s.stack.back());
    s.stack.pop_back();
    ++s.busy;
    lock.unlock();
    subs.clear();
    ListFolder(s, path, subs);
    lock.lock();
    for (auto& sub : subs) s.stack.push_back(std::move(sub));
    --s.busy;
    s.cv.notify_all();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_walk_floor FOLDER [THREADS]\n");
    return 2;
  }
  const int threads = argc == 3 ? std::atoi(argv[2]) : 8;
  if (threads < 1) {
    std::fprintf(stderr, "bench_walk_floor: THREADS must be at least 1\n");
    return 2;
  }
  Shared s;
  s.stack.emplace_back(argv[1]);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) pool.emplace_back([&] { Work(s); });
  for (auto& t : pool) t.join();
  std::printf("%llu bytes in %llu files\n", static_cast<unsigned long long>(s.bytes.load()),
              static_cast<unsigned long long>(s.files.load()));
  return 0;
}
