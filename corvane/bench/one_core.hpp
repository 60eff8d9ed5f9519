#pragma once
// Keeps a benchmark on the core it started on, so that its figures are the
// ones of one core.

#include <sched.h>

#include <cstdio>

namespace bench {

inline void pin_to_one_core() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpu = sched_getcpu();
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::fprintf(stderr, "bench: couldn't pin to one core\n");
}

}  // namespace bench
