// The conformance runner over the AVM1 suite: plays every test movie headless for its frame
// count, compares the trace output with the recorded one (with the test's numeric
// approximations), and checks the result against the list of expected failures: an unexpected
// failure fails the run, and listed tests that now pass are named so the list can shrink.
//
// usage: avm1_suite_runner SUITE_DIR EXPECTED_FAILURES [--only NAME] [--write-failures FILE]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"

namespace fs = std::filesystem;

namespace {

// One test as the runner sees it: where it lives, how many frames to play, and how far its trace
// output may differ from the recording.
struct TestSpec {
  std::string name;  // folder relative to the suite
  fs::path dir;
  // Kept when test.toml gives neither num_frames nor num_ticks at the top level.
  int frames = 1;
  bool approximate = false;
  bool logRequests = false;  // the recording lists the requests the movie made
  // With 0, numbers still match only when they are equal or both NaN.
  double epsilon = 0;
  // Regular expressions whose capture groups mark the numbers to compare within a line. They are
  // used only when approximate is set.
  std::vector<std::string> patterns;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Strips spaces, tabs and carriage returns from the end, but only spaces and tabs from the start,
// so a leading carriage return stays.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The few keys of test.toml the runner needs.
TestSpec readSpec(const fs::path& dir, const std::string& name) {
  TestSpec t;
  t.name = name;
  t.dir = dir;
  std::istringstream in(readFile(dir / "test.toml"));
  std::string line, section;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Any line starting with '[' becomes the current section. Keys below it are checked against
    // that header text exactly, e.g. "[approximations]".
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    // Only a '#' preceded by a space starts a trailing comment; a '#' with no space before it
    // stays part of the value.
    if (const auto hash = value.find(" #"); hash != std::string::npos)
      value = trim(value.substr(0, hash));
    if (section.empty() && (key == "num_frames" || key == "num_ticks")) {
      t.frames = std::atoi(value.c_str());
    } else if (key == "log_fetch" && (section.empty() || section == "[player_options]")) {
      t.logRequests = value == "true";
    } else if (section == "[approximations]") {
      t.approximate = true;
      if (key == "epsilon") t.epsilon = std::strtod(value.c_str(), nullptr);
      if (key == "number_patterns") {
        // ["(\\d+\\.\\d+)", ...]: TOML basic strings with backslash escapes.
        std::string cur;
        bool inString = false;
        for (size_t i = 0; i < value.size(); ++i) {
          const char c = value[i];
          if (!inString) {
            if (c == '"') inString = true, cur.clear();
          } else if (c == '\\' && i + 1 < value.size()) {
            // A backslash keeps the next character as it stands. For example, the TOML text
            // "(\\d+\\.\\d+)" yields the pattern (\d+\.\d+).
            cur += value[++i];
          } else if (c == '"') {
            inString = false;
            t.patterns.push_back(cur);
          } else {
            cur += c;
          }
        }
      }
    }
  }
  return t;
}

// Splits on newlines and drops carriage returns. A final line without a newline is kept, but a
// trailing newline adds no empty line, so "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Succeeds only when strtod consumes the whole string, so "1.5 " and "1.5px" are not numbers.
bool parseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

bool numbersClose(double a, double b, double epsilon) {
  if (std::isnan(a) && std::isnan(b)) return true;
  // Equality is checked first so that equal infinities match, since their difference is NaN.
  return a == b || std::fabs(a - b) <= epsilon;
}

// Tries exact text first, then whole lines that both parse as numbers, then each pattern. With
// pattern (\d+\.\d+) and epsilon 0.001, "x=0.3001" matches "x=0.3": both reduce to "x=#", and the
// captured numbers differ by 0.0001.
bool linesMatch(const TestSpec& t, const std::string& got, const std::string& want) {
  if (got == want) return true;
  if (!t.approximate) return false;
  double a, b;
  if (parseNumber(got, a) && parseNumber(want, b)) return numbersClose(a, b, t.epsilon);
  for (const auto& pattern : t.patterns) {
    std::regex re(pattern);
    std::sregex_iterator gi(got.begin(), got.end(), re), wi(want.begin(), want.end(), re), end;
    // The text between the numbers must be equal, the numbers close.
    const std::string gotRest = std::regex_replace(got, re, "#");
    const std::string wantRest = std::regex_replace(want, re, "#");
    if (gotRest != wantRest) continue;
    bool ok = true;
    // Compares capture groups from 1 up and skips the whole match. A pattern without groups
    // compares no numbers, so it matches on equal surrounding text alone.
    for (; gi != end && wi != end; ++gi, ++wi) {
      for (size_t g = 1; g < gi->size() && g < wi->size(); ++g) {
        if (!parseNumber((*gi)[g].str(), a) || !parseNumber((*wi)[g].str(), b) ||
            !numbersClose(a, b, t.epsilon)) {
          ok = false;
        }
      }
    }
    // Both sides must run out of matches together. A pair that is not close rules out this
    // pattern, but later patterns are still tried.
    if (ok && gi == end && wi == end) return true;
  }
  return false;
}

// Runs one test in a child process so that a crash or hang fails only that test.
bool runTest(const TestSpec& t, std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = "pipe failed";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The default action of SIGALRM ends the child after 20 seconds, which the parent reports as a
    // time-out.
    alarm(20);
    // Caps the child's address space at 2048 MiB, so a runaway allocation fails inside that one
    // test.
    rlimit mem{2048ull << 20, 2048ull << 20};
    setrlimit(RLIMIT_AS, &mem);
    nxr::nxrplay::RunOptions options;
    options.frames = t.frames;
    options.logRequests = t.logRequests;
    // The recordings were made by a Linux player at 2001-02-03 04:05:06 in a UTC+05:45 time
    // zone.
    options.playerVersion = "LNX 32,0,0,0";
    options.fixedNow = 981152406000.0;
    options.utcOffsetMinutes = 345;
    if (fs::exists(t.dir / "input.json")) {
      std::string error;
      if (!nxr::nxrplay::parseInputScript(readFile(t.dir / "input.json"), options.input, error)) {
        std::fprintf(stderr, "%s: input.json: %s\n", t.name.c_str(), error.c_str());
      }
    }
    const auto result = nxr::nxrplay::runMovie((t.dir / "test.swf").string(), options);
    std::string out;
    for (const auto& l : result.lines) out += l + "\n";
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
    // Exit code 3 tells the parent the movie did not load; the trace lines have already been
    // written by then.
    _exit(result.loaded ? 0 : 3);
  }
  // Closing the write end here lets read see end of file once the child exits. The pipe is drained
  // before waitpid, because a child with more output than the pipe holds would block in write and
  // never exit.
  close(fds[1]);
  std::string output;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    why = WTERMSIG(status) == SIGALRM ? "timed out"
                                      : "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    return false;
  }
  if (WEXITSTATUS(status) == 3) {
    why = "movie not loaded";
    return false;
  }
  const auto got = splitLines(output);
  const auto want = splitLines(readFile(t.dir / "output.txt"));
  // Walks the longer of the two lists. The first line past the end of either side, or the first
  // line that linesMatch refuses, fails the test; the message quotes at most 80 characters of
  // each.
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "<missing>";
    const std::string w = i < want.size() ? want[i] : "<missing>";
    if (i >= got.size() || i >= want.size() || !linesMatch(t, g, w)) {
      why = "line " + std::to_string(i + 1) + ": got \"" + g.substr(0, 80) + "\", want \"" +
            w.substr(0, 80) + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: avm1_suite_runner SUITE_DIR EXPECTED_FAILURES [--only NAME] "
                 "[--write-failures FILE] [--verbose]\n");
    return 2;
  }
  const fs::path suite = argv[1];
  const fs::path listPath = argv[2];
  std::string only, writeFailures;
  bool verbose = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--write-failures") && i + 1 < argc)
      writeFailures = argv[++i];
    else if (!std::strcmp(argv[i], "--verbose"))
      verbose = true;
  }
  // A missing suite counts as a skip and exits with success.
  if (!fs::is_directory(suite)) {
    std::printf("The AVM1 suite is not at %s; skipping.\n", suite.string().c_str());
    return 0;
  }
  // "name  reason" per line; '#' starts a comment.
  std::map<std::string, std::string> expected;
  {
    std::istringstream in(readFile(listPath));
    std::string line;
    while (std::getline(in, line)) {
      line = trim(line);
      if (line.empty() || line[0] == '#') continue;
      const auto space = line.find_first_of(" \t");
      // Maps each name to its reason, which is empty when the line holds only a name. A name
      // listed twice keeps its last reason.
      expected[line.substr(0, space)] = space == std::string::npos ? "" : trim(line.substr(space));
    }
  }
  std::vector<TestSpec> tests;
  // A folder counts as a test only if it holds test.swf, output.txt and test.toml. Its name is its
  // path relative to the suite, with forward slashes, which is the form the expected list is
  // looked up by.
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().filename() != "test.swf") continue;
    const fs::path dir = entry.path().parent_path();
    if (!fs::exists(dir / "output.txt") || !fs::exists(dir / "test.toml")) continue;
    const std::string name = fs::relative(dir, suite).generic_string();
    if (!only.empty() && name != only) continue;
    tests.push_back(readSpec(dir, name));
  }
  // Sorting by name gives the same run and report order whatever order the directory iteration
  // yields.
  std::sort(tests.begin(), tests.end(),
            [](const TestSpec& a, const TestSpec& b) { return a.name < b.name; });
  int passed = 0;
  std::vector<std::string> unexpected, nowPassing, failures;
  for (const auto& t : tests) {
    std::string why;
    const bool ok = runTest(t, why);
    // A listed test that passes is reported but does not fail the run; only unlisted failures do.
    const bool listed = expected.count(t.name) > 0;
    if (ok) {
      ++passed;
      if (listed) nowPassing.push_back(t.name);
    } else {
      failures.push_back(t.name + "  " + why);
      if (!listed) unexpected.push_back(t.name + ": " + why);
    }
    if (verbose || (!only.empty())) {
      std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", t.name.c_str(), ok ? "" : "  ", why.c_str());
    }
  }
  // Each line is "name  reason", the same form the expected-failures reader parses, so the file
  // can serve as that list.
  if (!writeFailures.empty()) {
    std::ofstream out(writeFailures);
    for (const auto& f : failures) out << f << "\n";
  }
  std::printf("AVM1 suite: %d of %zu tests pass\n", passed, tests.size());
  for (const auto& n : nowPassing) {
    std::printf("now passing, remove it from the expected failures: %s\n", n.c_str());
  }
  for (const auto& u : unexpected) std::printf("unexpected failure: %s\n", u.c_str());
  // Exits with 1 only when some test failed without being listed.
  return unexpected.empty() ? 0 : 1;
}
