// peak_memory: runs a command and reports the peak resident memory of its process, failing when
// it passes a bound. The memory check of the engine runs nxrplay under it.
//
// usage: peak_memory LIMIT_MIB COMMAND [ARGS...]   (LIMIT_MIB 0: report only)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory LIMIT_MIB COMMAND [ARGS...]\n");
    return 2;
  }
  const double limit = std::atof(argv[1]);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peak_memory: fork");
    return 1;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    std::perror("peak_memory: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("peak_memory: wait");
    return 1;
  }
  // ru_maxrss is in KiB on Linux.
  const double peak = double(usage.ru_maxrss) / 1024.0;
  std::printf("peak resident memory: %.1f MiB\n", peak);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "peak_memory: %s failed (status %d)\n", argv[2], status);
    return 1;
  }
  if (limit > 0 && peak > limit) {
    std::fprintf(stderr, "peak_memory: the peak of %.1f MiB is over the limit of %.1f MiB\n", peak,
                 limit);
    return 1;
  }
  return 0;
}
