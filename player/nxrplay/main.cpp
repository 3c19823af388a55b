// nxrplay: plays a movie headless for a number of frames and prints its trace lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "external_peer.h"
#include "headless.h"

// Options are read in order and a later one overrides an earlier one; the last argument not
// starting with '-' is the movie. An option missing its value falls through to the unknown-option
// error. Exit status is 2 for usage and file errors, 1 for an unreadable movie or
// ExternalInterface differences, 0 otherwise.
int main(int argc, char** argv) {
  nxr::nxrplay::RunOptions options;
  const char* path = nullptr;
  const char* eiPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "-n") || !std::strcmp(argv[i], "--frames")) && i + 1 < argc) {
      // atoi gives 0 for a non-number, which plays no frames.
      options.frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--max-actions") && i + 1 < argc) {
      options.maxActionsPerFrame = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--ei") && i + 1 < argc) {
      eiPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--input") && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      // A file that failed to open leaves in false, reported as "no such file" rather than a parse
      // error.
      if (!in || !nxr::nxrplay::parseInputScript(text.str(), options.input, error)) {
        std::fprintf(stderr, "nxrplay: cannot read the input script %s: %s\n", argv[i],
                     in ? error.c_str() : "no such file");
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--storage") && i + 1 < argc) {
      options.storageDir = argv[++i];
    } else if (!std::strcmp(argv[i], "--wall-clock")) {
      options.wallClock = true;
    } else if (!std::strcmp(argv[i], "--log-requests")) {
      options.logRequests = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "nxrplay: unknown option %s\n", argv[i]);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fprintf(stderr,
                 "usage: nxrplay [--frames N] [--max-actions N] [--ei FILE] [--input FILE] "
                 "[--wall-clock] [--log-requests] [--storage DIR] movie.swf\n"
                 "Plays the movie without a window for N frames (default 1) and prints its "
                 "trace output.\n"
                 "--ei FILE: a container for ExternalInterface that answers the movie's calls "
                 "and calls its\ncallbacks as FILE lists them ('call NAME [ARGS] => RESULT', "
                 "'invoke NAME [ARGS] => RESULT',\nJSON values); differences are reported and "
                 "make the exit status 1.\n"
                 "--input FILE: feeds user input (a JSON array of events) after each frame, up to\n"
                 "and including each {\"type\": \"Wait\"}.\n"
                 "--wall-clock: getTimer() counts real time instead of frame times.\n"
                 "--log-requests: prints the requests the movie makes (navigations, fetches and "
                 "what they send)\namong its trace output.\n"
                 "--storage DIR: the folder shared objects are kept in (none by default: "
                 "flush fails).\n");
    return 2;
  }
  // Declared outside the if so the pointer stored in options stays valid through runMovie and
  // finish.
  nxr::nxrplay::ExternalPeer peer;
  if (eiPath) {
    std::ifstream in(eiPath, std::ios::binary);
    std::string error;
    if (!in || !peer.load(std::string(std::istreambuf_iterator<char>(in), {}), error)) {
      std::fprintf(stderr, "nxrplay: %s: %s\n", eiPath, in ? error.c_str() : "cannot be read");
      return 2;
    }
    options.externalPeer = &peer;
  }
  // Always on here, so trace lines print as they arrive instead of after the run.
  options.echo = true;
  const auto result = nxr::nxrplay::runMovie(path, options);
  if (!result.loaded) {
    std::fprintf(stderr, "nxrplay: %s is not a movie that can be read\n", path);
    return 1;
  }
  if (eiPath) {
    // Called after the run, so expected calls and callbacks that never happened are reported too.
    const auto differences = peer.finish();
    for (const auto& d : differences)
      std::fprintf(stderr, "nxrplay: ExternalInterface: %s\n", d.c_str());
    if (!differences.empty()) return 1;
  }
  return 0;
}
