// The floor under finding duplicates: the tree walked once (each entry read
// without following links) and then only the bytes no finder can skip, read
// once in large sequential reads.
//   build/host/bench_duplicates_floor [-j THREADS] BLOCK LIST [TREE]
// LIST holds one file a line, "e SIZE PATH" (its first and last BLOCK bytes) or
// "f SIZE PATH" (all of it); bench/duplicates.py floor writes it. Without TREE
// the walk is left out; THREADS (1) read files side by side.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Regular files seen under the folder `fd` (which it closes).
std::uint64_t Walk(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return 0;
  }
  std::uint64_t files = 0;
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) files += Walk(sub);
    } else if (S_ISREG(st.st_mode)) {
      ++files;
    }
  }
  closedir(dir);
  return files;
}

// Reads `length` bytes from `at` of fd into buf, in reads of kChunk at most.
std::uint64_t ReadRange(int fd, std::uint64_t at, std::uint64_t length, std::vector<char>& buf) {
  std::uint64_t done = 0;
  while (done < length) {
    std::size_t want = length - done < kChunk ? static_cast<std::size_t>(length - done) : kChunk;
    ssize_t n = pread(fd, buf.data(), want, static_cast<off_t>(at + done));
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

struct Entry {
  bool whole = false;
  std::uint64_t size = 0;
  std::string path;
};

struct Tally {
  std::uint64_t files = 0, bytes = 0, failed = 0;
};

// Reads what each entry asks, taking the next one left from `next`.
Tally ReadSome(const std::vector<Entry>& entries, std::atomic<std::size_t>& next, std::uint64_t block) {
  std::vector<char> buf(kChunk);
  Tally t;
  for (std::size_t i = next++; i < entries.size(); i = next++) {
    const Entry& e = entries[i];
    int fd = open(e.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ++t.failed;
      continue;
    }
    if (e.whole || e.size <= 2 * block) {
      t.bytes += ReadRange(fd, 0, e.size, buf);
    } else {
      t.bytes += ReadRange(fd, 0, block, buf) + ReadRange(fd, e.size - block, block, buf);
    }
    ++t.files;
    close(fd);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  if (argc > 2 && std::string(argv[1]) == "-j") {
    threads = static_cast<unsigned>(std::max(1UL, std::strtoul(argv[2], nullptr, 10)));
    argc -= 2;
    argv += 2;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_duplicates_floor [-j THREADS] BLOCK LIST [TREE]\n");
    return 2;
  }
  const std::uint64_t block = std::strtoull(argv[1], nullptr, 10);
  std::uint64_t walked = 0;
  if (argc == 4) {
    int root = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
      std::perror(argv[3]);
      return 1;
    }
    walked = Walk(root);
  }
  std::FILE* list = std::fopen(argv[2], "r");
  if (list == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::vector<Entry> entries;
  char* line = nullptr;
  std::size_t cap = 0;
  while (getline(&line, &cap, list) > 0) {
    char mode = 0;
    unsigned long long size = 0;
    int used = 0;
    if (std::sscanf(line, "%c %llu %n", &mode, &size, &used) != 2) continue;
    Entry& e = entries.emplace_back(Entry{mode == 'f', size, line + used});
    if (!e.path.empty() && e.path.back() == '\n') e.path.pop_back();
  }
  std::free(line);
  std::fclose(list);

  std::atomic<std::size_t> next{0};
  std::vector<Tally> tallies(threads);
  {
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < threads; ++i)
      workers.emplace_back([&, i] { tallies[i] = ReadSome(entries, next, block); });
    tallies[0] = ReadSome(entries, next, block);
  }
  Tally all;
  for (const Tally& t : tallies) {
    all.files += t.files;
    all.bytes += t.bytes;
    all.failed += t.failed;
  }
  std::printf("%llu files walked; %llu bytes read of %llu files\n", static_cast<unsigned long long>(walked),
              static_cast<unsigned long long>(all.bytes), static_cast<unsigned long long>(all.files));
  if (all.failed > 0) {
    std::fprintf(stderr, "%llu files could not be opened\n", static_cast<unsigned long long>(all.failed));
    return 1;
  }
  return 0;
}
