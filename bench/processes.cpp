// The cost of one process listing after the first, against `ps -eo pid,comm,pcpu,rss`.
//   build/host/bench_processes [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/native.h"
#include "platform/sys.h"
#include "procs/procs.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs ps and reads all it prints, as a caller of ps would.
std::size_t RunPs() {
  std::FILE* p = popen("ps -eo pid,comm,pcpu,rss", "r");
  if (!p) return 0;
  char buf[65536];
  std::size_t lines = 0;
  while (std::fgets(buf, sizeof buf, p)) ++lines;
  pclose(p);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (rounds < 1) rounds = 1;
  auto monitor = vk::procs::NewMonitor(vk::NativeSys());

  auto first = monitor->List();
  if (!first) {
    std::fprintf(stderr, "listing failed: %s\n", first.error().message.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::vector<double> ours, theirs;
  std::size_t rows = 0, ps_lines = 0;
  std::vector<vk::procs::Process> last;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    auto list = monitor->List();
    auto t1 = Clock::now();
    ps_lines = RunPs();
    auto t2 = Clock::now();
    if (i == 0) last = *list;  // a second after the first listing: real CPU shares
    rows = list->size();
    ours.push_back(Ms(t1 - t0));
    theirs.push_back(Ms(t2 - t1));
  }

  std::sort(last.begin(), last.end(), [](const auto& a, const auto& b) { return a.cpu_percent > b.cpu_percent; });
  std::printf("busiest processes a second after the first listing:\n");
  for (std::size_t i = 0; i < last.size() && i < 5; ++i)
    std::printf("  %7d  %-24s %6.2f %%  %8.1f MiB\n", last[i].pid, last[i].name.c_str(), last[i].cpu_percent,
                static_cast<double>(last[i].memory_rss) / (1 << 20));

  double a = Median(ours), b = Median(theirs);
  std::printf("ListProcesses after the first: %.3f ms median over %d rounds (%zu processes)\n", a, rounds, rows);
  std::printf("ps -eo pid,comm,pcpu,rss:      %.3f ms median over %d rounds (%zu lines)\n", b, rounds, ps_lines);
  std::printf("ratio: %.2fx ps (below 1 is faster)\n", a / b);
  std::printf("goal: processes: ListProcesses / ps | %.2f | <= 1.0 | %s\n", a / b,
              a / b <= 1.0 ? "holds" : "does not hold");
  return 0;
}
