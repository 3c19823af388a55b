/*
 * Checks the step arithmetic and the call order of the fades against a client that logs each
 * alpha, hide and finish, with time driven by hand through the values passed to pass().
 */
#include "forms/fade_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxr {
namespace {

// Records what the fades do to the form, in order.
class RecordingFadeClient : public FadeClient {
 public:
  // Switches the tests flip to hold the fades back or to request the fade-out.
  bool ready = true;
  bool outRequested = false;
  std::vector<std::string> log;
  std::vector<int32_t> applied;

  bool fadeReady() override { return ready; }
  bool fadeOutRequested() override { return outRequested; }
  bool applyFadeAlpha(int32_t alpha) override {
    applied.push_back(alpha);
    log.push_back("alpha " + std::to_string(alpha));
    return true;
  }
  void hideForFadeOut() override { log.push_back("hide"); }
  void fadeOutFinished() override { log.push_back("finished"); }
};

// Settings for a fade-in alone with the given step and target.
FadeSettings fadeInOf(uint32_t step, int32_t target) { return {true, false, step, target}; }

TEST(FadeAccumulator, WholeStepsAreTakenAndTheRestStays) {
  FadeAccumulator acc;
  acc.start(1000, true);
  EXPECT_EQ(acc.advance(1025, 10), 2u);
  EXPECT_EQ(acc.remainder(), 5u);
  EXPECT_EQ(acc.advance(1029, 10), 0u);
  EXPECT_EQ(acc.remainder(), 9u);
  EXPECT_EQ(acc.advance(1030, 10), 1u);
  EXPECT_EQ(acc.remainder(), 0u);
  // Across the wrap of the millisecond counter.
  acc.start(0xFFFFFFF0u, true);
  // 0x14 minus 0xFFFFFFF0 wraps to 36 ms: 3 steps of 10 with 6 ms left.
  EXPECT_EQ(acc.advance(0x00000014u, 10), 3u);
  EXPECT_EQ(acc.remainder(), 6u);
}

TEST(FadeRun, TwentyFiveMillisecondsRaiseTheAlphaByTwo) {
  RecordingFadeClient client;
  FadeRun run(client, fadeInOf(10, 255));
  run.pass(5000);  // starts the fade-in
  EXPECT_TRUE(client.applied.empty());
  // 25 ms after the start at 5000: two steps of 10, with 5 ms carried.
  run.pass(5025);
  EXPECT_EQ(run.currentAlpha(), 2);
  EXPECT_EQ(run.fadeInRemainder(), 5u);
  EXPECT_EQ(client.applied, std::vector<int32_t>{2});
}

TEST(FadeRun, FadeInReachesTheTargetAfterTargetPlusOneSteps) {
  struct Case {
    uint32_t step;
    int32_t target;
    uint32_t passEvery;
  };
  // Passes every 13 ms leave odd remainders between passes, and a step of 1 with passes every 10
  // ms adds ten units per pass.
  const Case cases[] = {{10, 255, 10}, {10, 255, 13}, {3, 100, 10}, {1, 255, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + "/" + std::to_string(c.target));
    RecordingFadeClient client;
    FadeRun run(client, fadeInOf(c.step, c.target));
    uint32_t now = 100;
    run.pass(now);
    uint32_t doneAt = 0;
    for (int i = 0; i < 100000 && !run.fadeInDone(); ++i) {
      now += c.passEvery;
      run.pass(now);
      if (run.fadeInDone()) doneAt = now - 100;
    }
    ASSERT_TRUE(run.fadeInDone());
    EXPECT_EQ(run.currentAlpha(), c.target);
    EXPECT_EQ(client.applied.back(), c.target);
    // The alpha must pass the target by one step to end: (target + 1) steps, to within a pass.
    const uint32_t expected = (static_cast<uint32_t>(c.target) + 1) * c.step;
    EXPECT_GE(doneAt, expected);
    EXPECT_LT(doneAt, expected + c.passEvery);
    // The alpha never falls and never passes the target.
    for (size_t i = 1; i < client.applied.size(); ++i) {
      EXPECT_LE(client.applied[i - 1], client.applied[i]);
      EXPECT_LE(client.applied[i], c.target);
    }
  }
}

TEST(FadeRun, NothingHappensUntilTheFormIsReady) {
  RecordingFadeClient client;
  client.ready = false;
  FadeRun run(client, fadeInOf(10, 255));
  run.pass(0);
  run.pass(1000);
  EXPECT_TRUE(client.applied.empty());
  client.ready = true;
  run.pass(2000);  // the fade starts now, not at the first pass
  run.pass(2030);
  // 30 ms after the start at 2000 with a step of 10.
  EXPECT_EQ(run.currentAlpha(), 3);
}

TEST(FadeRun, AStepOfZeroAppliesTheEndAlphaAtOnce) {
  RecordingFadeClient client;
  FadeRun run(client, {true, true, 0, 200});
  run.pass(10);
  EXPECT_TRUE(run.fadeInDone());
  EXPECT_EQ(client.log, std::vector<std::string>{"alpha 200"});
  client.outRequested = true;
  run.pass(20);
  EXPECT_TRUE(run.fadeOutDone());
  // The step of 0 sets the fade-out's alpha to -1, which ends it at once: hide, the target again,
  // then finished.
  EXPECT_EQ(client.log, (std::vector<std::string>{"alpha 200", "hide", "alpha 200", "finished"}));
}

TEST(FadeRun, FadeOutEndsOnlyBelowZeroThenHidesAndRestoresTheTarget) {
  RecordingFadeClient client;
  FadeRun run(client, {false, true, 10, 3});
  run.pass(0);
  EXPECT_TRUE(client.log.empty());  // not requested yet
  client.outRequested = true;
  run.pass(1000);  // starts the fade-out; time before the request does not count
  run.pass(1030);  // 3 - 3 = 0: not below 0 yet
  EXPECT_FALSE(run.fadeOutDone());
  // 40 ms after the start: four steps take 3 down to -1, which ends the fade.
  run.pass(1040);
  EXPECT_TRUE(run.fadeOutDone());
  EXPECT_EQ(client.log, (std::vector<std::string>{"alpha 0", "hide", "alpha 3", "finished"}));
  run.pass(5000);  // each fade runs once
  EXPECT_EQ(client.log.size(), 4u);
}

TEST(FadeRun, StoppingEndsOnlyARequestedFadeOutAtOnce) {
  struct Case {
    const char* what;
    FadeSettings settings;
    bool requested;
    std::vector<std::string> log;
  };
  // Only the first case has a fade-out that is enabled, requested and unfinished, so only it gets
  // the hide, target and finished calls.
  const Case cases[] = {
      {"fade-out under way", {false, true, 10, 40}, true, {"hide", "alpha 40", "finished"}},
      {"fade-out not asked for", {false, true, 10, 40}, false, {}},
      {"fade-in only", {true, false, 10, 40}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFadeClient client;
    client.outRequested = c.requested;
    FadeRun run(client, c.settings);
    run.pass(100);
    run.pass(105);  // less than a step: nothing applied yet
    ASSERT_TRUE(client.log.empty());
    run.stop();
    EXPECT_EQ(client.log, c.log);
    run.stop();  // once only
    EXPECT_EQ(client.log, c.log);
  }
}

TEST(FadeRun, ALongPauseCannotOverflowTheAlpha) {
  RecordingFadeClient client;
  FadeRun run(client, fadeInOf(1, 255));
  run.pass(0);
  // At most 512 steps count in one pass, so the alpha goes to 512 and is clamped to 255 instead of
  // growing by the whole gap.
  run.pass(0xFFFFFFF0u);
  EXPECT_TRUE(run.fadeInDone());
  EXPECT_EQ(run.currentAlpha(), 255);
}

}  // namespace
}  // namespace nxr
