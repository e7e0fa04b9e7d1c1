// The peak resident memory of a program run in a process of its own, for
// the benchmarks that measure what a scene costs the viewer and the tools.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// This process's own peak resident memory in kB (VmHWM).
inline long OwnPeakKb() {
  std::ifstream proc("/proc/self/status");
  for (std::string line; std::getline(proc, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Runs arguments (the program first; its output goes nowhere, the display
// is SDL's offscreen one) and answers its peak resident memory in kB. The
// kernel's count at its end (ru_maxrss) is exact, but it also holds this
// process's own peak (the spawned child runs in this process's memory until
// it starts the program), so it is taken only when it is above that; else
// the child's VmHWM, read while it runs, which may miss its last moments.
// 0 when it cannot be started.
inline long ChildPeakKb(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const long ownPeak = OwnPeakKb();
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return 0;
  long polled = 0;
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, WNOHANG, &usage) == 0) {
    std::ifstream proc("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(proc, line);)
      if (line.rfind("VmHWM:", 0) == 0) polled = std::max(polled, std::atol(line.c_str() + 6));
    usleep(2000);
  }
  return usage.ru_maxrss > ownPeak ? std::max(polled, usage.ru_maxrss) : polled;
}
