// nxrplay: plays a movie headless for a number of frames and prints its trace lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless.h"

int main(int argc, char** argv) {
  nxr::nxrplay::RunOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "-n") || !std::strcmp(argv[i], "--frames")) && i + 1 < argc) {
      options.frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--max-actions") && i + 1 < argc) {
      options.maxActionsPerFrame = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--wall-clock")) {
      options.wallClock = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "nxrplay: unknown option %s\n", argv[i]);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fprintf(stderr,
                 "usage: nxrplay [--frames N] [--max-actions N] [--wall-clock] movie.swf\n"
                 "Plays the movie without a window for N frames (default 1) and prints its "
                 "trace output.\n"
                 "--wall-clock: getTimer() counts real time instead of frame times.\n");
    return 2;
  }
  options.echo = true;
  const auto result = nxr::nxrplay::runMovie(path, options);
  if (!result.loaded) {
    std::fprintf(stderr, "nxrplay: %s is not a movie that can be read\n", path);
    return 1;
  }
  return 0;
}
