#pragma once

// Tests of how a cost grows: the time for 2n items against the time for n,
// each the least of several runs of the process's CPU time, so that a busy
// machine (other processes taking the cores) can slow a run but not make the
// growth look worse than it is. No absolute timings.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace HostTest {

// CPU seconds of this process (the measured work runs on one thread).
inline double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
// CPU seconds that `action` takes.
template <class Action> double SecondsOf(Action const &action) {
  double const start = CpuSeconds();
  action();
  return CpuSeconds() - start;
}

// The bound tests put on GrowthOfDoubling for linear work: generous, for
// caches and a shared machine, yet below the 4 of quadratic work.
constexpr double kLinearGrowth = 3.0;

// The least of run(2n) over `repetitions` runs, over the least of run(n),
// where run(n) returns the seconds its measured part took for n items:
// about 2 for linear work, 4 for quadratic. A ratio above kLinearGrowth is
// measured again, up to three times in all, as other processes can slow
// every run of one measurement; the least ratio is returned.
template <class Run> double GrowthOfDoubling(Run const &run, std::size_t n, int repetitions = 5) {
  double least = std::numeric_limits<double>::infinity();
  for (int attempt = 0; attempt < 3 && least > kLinearGrowth; ++attempt) {
    double once = std::numeric_limits<double>::infinity(), twice = once;
    for (int i = 0; i < repetitions; ++i) {
      once = std::min(once, run(n));
      twice = std::min(twice, run(2 * n));
    }
    least = std::min(least, twice / once);
  }
  return least;
}

// Under valgrind, which checks memory and serialises threads: growth tests
// say nothing there and take minutes.
inline bool UnderMemoryChecker() {
  char const *preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload") != nullptr;
}

} // namespace HostTest
