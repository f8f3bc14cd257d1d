// How many cores a run may keep busy at once: those its affinity mask
// allows, and no more than the CPU time its control group grants (cgroup
// v2's cpu.max, v1's CFS quota). A container with a two-CPU quota sees every
// core of the machine, yet runs two threads' worth at a time: helper
// threads started for the cores it sees would only take turns.
#ifndef VORKA_DRIVER_CORES_H_
#define VORKA_DRIVER_CORES_H_

#include <string_view>

unsigned usableCores();

// The whole CPUs (rounded up) that a cpu.max text grants ("200000 100000":
// two), or 0 where it sets no limit ("max 100000") or cannot be read.
unsigned coresOfCpuMax(std::string_view text);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts
// (a quota of -1: no limit).
unsigned coresOfCfsQuota(std::string_view quota, std::string_view period);

#endif  // VORKA_DRIVER_CORES_H_
