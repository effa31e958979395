#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "platform/tune.h"
#include "support.h"

namespace tq {
namespace {

constexpr int kSounding = 19293;  // samples of the sounding part before the cut
constexpr int kSilence = 2756;    // zero samples ending every note

// The left channel of a tune (after checking that it matches the right).
std::vector<int> mono(const Tune& t) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 1 < t.samples.size(); i += 2) out.push_back(t.samples[i]);
  return out;
}

// Indices i with s[i-1] < 0 <= s[i] in [from, to).
std::vector<int> upward_crossings(const std::vector<int>& s, int from, int to) {
  std::vector<int> out;
  for (int i = from + 1; i < to; ++i)
    if (s[static_cast<std::size_t>(i) - 1] < 0 && s[static_cast<std::size_t>(i)] >= 0) out.push_back(i);
  return out;
}

struct NoteCase {
  char letter;
  double hz;
  int sounding;  // samples left after the cut
};

TEST(Tune, EachNoteIsATriangleCutAtItsLastUpwardCrossingThenSilence) {
  const NoteCase cases[] = {
      {'c', 1046.5, 19259}, {'d', 1174.7, 19260}, {'e', 1318.5, 19266}, {'f', 1396.9, 19290},
      {'g', 1568.0, 19266}, {'a', 1760.0, 19269}, {'b', 1975.5, 19288},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.letter);
    Tune t = build_tune(std::string(1, c.letter));
    EXPECT_EQ(t.notes, 1);
    EXPECT_DOUBLE_EQ(t.length_ms(), 500.0);
    ASSERT_EQ(t.samples.size(), 2u * static_cast<std::size_t>(c.sounding + kSilence));
    std::vector<int> s = mono(t);

    // The cut keeps all but less than one period of the 19293 samples.
    const double period = 44100.0 / c.hz;
    EXPECT_LE(c.sounding, kSounding);
    EXPECT_GT(c.sounding, kSounding - period - 1);

    // The wave starts at 0 rising and its last kept sample still lies below
    // zero on the way up: the next sample would have crossed.
    EXPECT_EQ(s[0], 0);
    EXPECT_GT(s[1], 0);
    EXPECT_LT(s[static_cast<std::size_t>(c.sounding) - 1], 0);
    EXPECT_GT(s[static_cast<std::size_t>(c.sounding) - 1], s[static_cast<std::size_t>(c.sounding) - 2]);

    // Pitch from the upward zero crossings of the sounding part.
    std::vector<int> ups = upward_crossings(s, 0, c.sounding);
    ASSERT_GT(ups.size(), 100u);
    const double measured = 44100.0 * static_cast<double>(ups.size() - 1) / (ups.back() - ups.front());
    EXPECT_NEAR(measured, c.hz, c.hz * 0.001);
    EXPECT_GT(ups.back(), c.sounding - period - 1);

    // Volume 50: the peaks reach v x 16383.5 with v close to 1.
    int peak = 0;
    for (int v : s) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 16384);
    EXPECT_GE(peak, static_cast<int>(16383.5 * (1.0 - 4.0 * c.hz / 44100.0)));

    for (int i = c.sounding; i < c.sounding + kSilence; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], 0) << i;
  }
}

TEST(Tune, NotesFollowOneAnotherWithBothChannelsEqual) {
  Tune whole = build_tune("ffdca");
  EXPECT_EQ(whole.notes, 5);
  EXPECT_DOUBLE_EQ(whole.length_ms(), 2500.0);

  std::vector<std::int16_t> joined;
  std::vector<int> note_ends;  // frame index where each note ends
  for (char c : std::string("ffdca")) {
    Tune one = build_tune(std::string(1, c));
    joined.insert(joined.end(), one.samples.begin(), one.samples.end());
    note_ends.push_back(static_cast<int>(joined.size() / 2));
  }
  EXPECT_EQ(whole.samples, joined);

  for (std::size_t i = 0; i < whole.samples.size(); i += 2) ASSERT_EQ(whole.samples[i], whole.samples[i + 1]) << i;

  // Every note ends in exactly 2756 silent frames: the frame before them sounds.
  std::vector<int> s = mono(whole);
  for (int end : note_ends) {
    for (int i = end - kSilence; i < end; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_NE(s[static_cast<std::size_t>(end - kSilence - 1)], 0);
  }
  EXPECT_EQ(s.size(), 110148u);
}

TEST(Tune, UpperCaseAndBlanksGiveTheSameSamples) {
  Tune plain = build_tune("accgffdcgcgffaccegg");
  EXPECT_EQ(plain.notes, 19);
  for (const char* text : {"ACCGFFDCGCGFFACCEGG", " a c c g f f d c g c g f f a c c e g g ", "aCcG  fFdc gcgffACCegg"}) {
    SCOPED_TRACE(text);
    Tune t = build_tune(text);
    EXPECT_EQ(t.notes, 19);
    EXPECT_EQ(t.samples, plain.samples);
  }
  for (const char* text : {"", "   ", "xyz 1#"}) {
    Tune t = build_tune(text);
    EXPECT_EQ(t.notes, 0);
    EXPECT_TRUE(t.samples.empty());
  }
}

// play_notes on the headless backend: the waits on the virtual clock.
struct PlayNotes : ::testing::Test {
  test::TempFolder folder;
  HeadlessBackend backend{folder.path()};
  Platform io{backend};
};

TEST_F(PlayNotes, ReturnsAt95PercentOfTheLengthLess250Milliseconds) {
  io.play_notes("ffdca");
  EXPECT_EQ(backend.now_ms(), 2125);
  ASSERT_EQ(backend.sounds.size(), 1u);
  EXPECT_EQ(backend.sounds[0], build_tune("ffdca").samples);

  backend.sleep(1000);  // the first tune has ended
  const std::int64_t start = backend.now_ms();
  io.play_notes("accgffdcgcgffaccegg");
  EXPECT_EQ(backend.now_ms() - start, 8775);
  EXPECT_EQ(backend.slept_ms, 2125 + 1000 + 8775);
}

TEST_F(PlayNotes, KeysTypedMeanwhileDoNotShortenTheWaitAndStayBuffered) {
  backend.press_now("x");
  backend.type("y");
  io.play_notes("ffdca");
  EXPECT_EQ(backend.now_ms(), 2125);
  EXPECT_EQ(io.read_key(), "x");
  EXPECT_EQ(io.read_key(), "y");
}

TEST_F(PlayNotes, ASecondTuneWhileTheFirstStillSoundsAddsItsWait) {
  io.play_notes("ffdca");
  ASSERT_EQ(backend.now_ms(), 2125);
  // The first tune's 110148 frames last 2497 ms: 372 ms are still queued,
  // which add 0.95 x 372 - 250 = 103.4 ms.
  io.play_notes("ffdca");
  EXPECT_EQ(backend.now_ms() - 2125, 2228);

  // Both tunes end at 2 x 2497 ms; with 100 ms of them left, the queued
  // sound (under 250 / 0.95 ms) adds nothing.
  backend.sleep(2 * 2497 - 100 - backend.now_ms());
  const std::int64_t start = backend.now_ms();
  io.play_notes("c");
  EXPECT_EQ(backend.now_ms() - start, 225);
}

}  // namespace
}  // namespace tq
