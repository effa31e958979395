// The sound device end to end: OpenAL Soft's wave-file writer records what
// the device plays, and the recording is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "platform/host/sound.h"
#include "platform/tune.h"
#include "../support.h"

namespace tq {
namespace {

using namespace std::chrono_literals;

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// A recording as one float in [-1, 1] a sample, channel by channel.
struct Recording {
  int channels = 0;
  int rate = 0;
  std::size_t data_at = 0;      // where the samples start in the file
  std::size_t frame_bytes = 0;  // bytes of one frame, all channels
  std::vector<std::vector<double>> channel;
  std::size_t frames() const { return channel.empty() ? 0 : channel[0].size(); }
};

// Reads a RIFF WAVE file of 16-bit integer or 32-bit float samples (plain
// or extensible format), checking that the header's sizes match the file.
Recording read_wave(const std::string& bytes) {
  Recording r;
  EXPECT_GE(bytes.size(), 12u);
  if (bytes.size() < 12) return r;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  int format = 0, bits = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      format = le16(bytes, body);
      r.channels = le16(bytes, body + 2);
      r.rate = static_cast<int>(le32(bytes, body + 4));
      bits = le16(bytes, body + 14);
      if (format == 0xFFFE) format = le16(bytes, body + 24);  // the sub-format's first two bytes
    } else if (id == "data") {
      EXPECT_EQ(body + size, bytes.size()) << "the data chunk ends the file";
      const bool is_float = format == 3 && bits == 32;
      const bool is_int16 = format == 1 && bits == 16;
      EXPECT_TRUE(is_float || is_int16) << "format " << format << ", " << bits << " bits";
      if (!(is_float || is_int16) || r.channels < 1) return r;
      const std::size_t frame_bytes = static_cast<std::size_t>(r.channels) * (bits / 8);
      r.data_at = body;
      r.frame_bytes = frame_bytes;
      const std::size_t frames = std::min(size, bytes.size() - body) / frame_bytes;
      r.channel.assign(static_cast<std::size_t>(r.channels), std::vector<double>(frames));
      for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < r.channels; ++c) {
          const std::size_t p = body + f * frame_bytes + static_cast<std::size_t>(c) * (bits / 8);
          double v;
          if (is_float) {
            std::uint32_t u = le32(bytes, p);
            float x;
            std::memcpy(&x, &u, 4);
            v = x;
          } else {
            v = static_cast<std::int16_t>(le16(bytes, p)) / 32768.0;
          }
          r.channel[static_cast<std::size_t>(c)][f] = v;
        }
      return r;
    }
    at = body + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk";
  return r;
}

struct Span {
  std::size_t begin, end;  // [begin, end)
};

// Runs of sound separated by at least `gap` silent samples.
std::vector<Span> sounding_spans(const std::vector<double>& s, std::size_t gap) {
  std::vector<Span> spans;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0.0) ++i;
    if (i == s.size()) break;
    Span span{i, i};
    std::size_t zeros = 0;
    for (; i < s.size() && zeros < gap; ++i) {
      if (s[i] == 0.0) {
        ++zeros;
      } else {
        zeros = 0;
        span.end = i + 1;
      }
    }
    spans.push_back(span);
    i = span.end;
  }
  return spans;
}

double pitch(const std::vector<double>& s, Span span) {
  std::size_t first = 0, last = 0, count = 0;
  for (std::size_t i = span.begin + 1; i < span.end; ++i)
    if (s[i - 1] < 0.0 && s[i] >= 0.0) {
      if (count++ == 0) first = i;
      last = i;
    }
  if (count < 2) return 0.0;
  return 44100.0 * static_cast<double>(count - 1) / static_cast<double>(last - first);
}

// OpenAL Soft reads its settings once a process: one settings file for
// every test here, sending the sound to a wave file in a temporary folder.
class SoundWave : public ::testing::Test {
 protected:
  struct Settings {
    test::TempFolder folder;
    Settings() {
      const std::string conf = (folder / "alsoft.conf").string();
      std::ofstream(conf) << "drivers=wave\n"
                          << "frequency=44100\n"
                          << "channels=stereo\n"
                          << "[wave]\n"
                          << "file=" << (folder / "recorded.wav").string() << "\n";
      setenv("ALSOFT_CONF", conf.c_str(), 1);
      unsetenv("ALSOFT_DRIVERS");
    }
  };
  static std::filesystem::path wave_path() {
    static Settings settings;
    return settings.folder / "recorded.wav";
  }
  void SetUp() override { std::filesystem::remove_all(wave_path()); }
  void TearDown() override { std::filesystem::remove_all(wave_path()); }
};

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST_F(SoundWave, WithoutADeviceOpenGives111) {
  std::filesystem::create_directory(wave_path());  // the wave writer cannot open its file
  HostSound sound;
  EXPECT_EQ(sound.open(), 111);
  EXPECT_EQ(sound.queue(build_tune("a").samples), 0);
  sound.close();
}

// The device pauses a moment after it falls idle; from then on a second
// costs (next to) no processor time. A device that never paused would cost
// the same in every second; one second of the first ten must be idle.
TEST_F(SoundWave, AnIdleDeviceCostsNoProcessorTime) {
  HostSound sound;
  ASSERT_EQ(sound.open(), 0);
  std::this_thread::sleep_for(500ms);
  double spent = 0;
  for (int second = 0; second < 10; ++second) {
    const double before = process_seconds();
    std::this_thread::sleep_for(1000ms);
    spent = process_seconds() - before;
    if (spent < 0.05) break;
  }
  EXPECT_LT(spent, 0.05);
  sound.close();
}

// OpenAL Soft 1.19's wave writer rewrites its header when the device pauses
// and goes on writing after it when resumed, so the recording stays readable
// only up to the first pause: one tune, then the idle pause, then the end.
TEST_F(SoundWave, FfdcaPlaysEveryNoteAtItsPitchThenTheDevicePauses) {
  const Tune tune = build_tune("ffdca");
  const std::size_t tune_frames = tune.samples.size() / 2;  // 110148, 2497 ms
  const std::int64_t tune_ms = static_cast<std::int64_t>(tune_frames) * 1000 / 44100;

  HostSound sound;
  ASSERT_EQ(sound.open(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sound.queue(tune.samples), 0);  // returns at once, nothing queued before

  // Part way through, the rest is still queued (an empty queue only asks).
  // What had been played by then is read off the recording: the wave
  // writer adds to its file as it mixes, so the file's size just before
  // and just after the question brackets the play position, whatever the
  // machine's load did to the pace. Checked below, with the recording.
  std::this_thread::sleep_until(start + 1000ms);
  const std::uintmax_t size_before = std::filesystem::file_size(wave_path());
  const std::int64_t left = sound.queue({});
  const std::uintmax_t size_after = std::filesystem::file_size(wave_path());
  EXPECT_GT(left, 0);

  // Long after the end: nothing is queued, and the idle device is paused,
  // so the recording stops growing.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(tune_ms) + 3000ms);
  EXPECT_EQ(sound.queue({}), 0);
  sound.close();

  Recording rec = read_wave(test::read_bytes(wave_path()));
  ASSERT_EQ(rec.channels, 2);
  ASSERT_EQ(rec.rate, 44100);
  EXPECT_EQ(rec.channel[0], rec.channel[1]);

  // The five notes: each sounds for its cut part, then 2756 silent frames
  // (plus the next note's first sample, which is 0).
  const std::vector<double>& s = rec.channel[0];
  std::vector<Span> notes = sounding_spans(s, 1000);
  ASSERT_EQ(notes.size(), 5u);
  const struct {
    double hz;
    std::size_t frames;
  } expected[] = {{1396.9, 19290}, {1396.9, 19290}, {1174.7, 19260}, {1046.5, 19259}, {1760.0, 19269}};
  for (std::size_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    // A note's first sample is 0, so its sound starts one frame late.
    EXPECT_NEAR(static_cast<double>(notes[n].end - notes[n].begin), static_cast<double>(expected[n].frames - 1), 2.0);
    EXPECT_NEAR(pitch(s, notes[n]), expected[n].hz, expected[n].hz * 0.002);
    double peak = 0;
    for (std::size_t i = notes[n].begin; i < notes[n].end; ++i) peak = std::max(peak, std::abs(s[i]));
    EXPECT_NEAR(peak, 0.5, 0.03) << "volume 50";
    if (n > 0) {
      EXPECT_NEAR(static_cast<double>(notes[n].begin - notes[n - 1].end), 2757.0, 2.0);
    }
  }
  EXPECT_NEAR(static_cast<double>(notes[4].end - notes[0].begin), static_cast<double>(tune_frames - 2756 - 1), 4.0);

  // The recording holds the whole tune with its last silence, and stops a
  // moment later (a quarter second idle, then the pause) although the
  // device stayed open 3 s after the tune.
  const std::size_t tune_end = notes[4].end + 2756;
  ASSERT_GE(rec.frames(), tune_end);
  EXPECT_LE(rec.frames() - tune_end, 44100u * 2) << "the device ran on after the tune";

  // The time left that the device told part way through is the tune less
  // what the recording held of it then. The file on disk lags the mixer by
  // at most the writer's stdio buffer; the mixer works a period (about
  // 23 ms) at a time.
  const std::int64_t tune_begin = static_cast<std::int64_t>(notes[0].begin) - 1;  // its first sample is 0
  auto played = [&](std::uintmax_t size, std::uintmax_t lag) {
    const std::int64_t mixed = static_cast<std::int64_t>((size + lag - rec.data_at) / rec.frame_bytes);
    return std::clamp<std::int64_t>(mixed - tune_begin, 0, static_cast<std::int64_t>(tune_frames));
  };
  const std::int64_t most_left = (static_cast<std::int64_t>(tune_frames) - played(size_before, 0)) * 1000 / 44100;
  const std::int64_t least_left = (static_cast<std::int64_t>(tune_frames) - played(size_after, 8192)) * 1000 / 44100;
  EXPECT_GE(left, least_left - 50) << "the recording held at most " << most_left << " ms of the tune left";
  EXPECT_LE(left, most_left + 50) << "the recording held at least " << least_left << " ms of the tune left";
}

}  // namespace
}  // namespace tq
