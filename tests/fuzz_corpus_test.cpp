// Replays the fuzz corpus (tests/fuzz_corpus/<target>/) through the same
// four targets the fuzzers run, plus the 1 MB lines too big to keep there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fuzz_targets/high_scores.h"
#include "fuzz_targets/read_field.h"
#include "fuzz_targets/read_float_at.h"
#include "fuzz_targets/save_load.h"

namespace tq::fuzz {
namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

const std::filesystem::path kCorpus = std::filesystem::path(__FILE__).parent_path() / "fuzz_corpus";

void replay(const std::string& target, Target one) {
  std::set<std::filesystem::path> files;  // in name order, for a stable log
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / target))
    if (entry.is_regular_file()) files.insert(entry.path());
  ASSERT_FALSE(files.empty()) << "no corpus in " << (kCorpus / target);
  for (const auto& file : files) {
    const std::string bytes = test::read_bytes(file);
    try {
      one(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const CheckFailed& e) {
      ADD_FAILURE() << file.filename() << ": " << e.what();
    }
  }
}

// Runs one check, turning a failed rule into a test failure.
template <typename F>
void expect_ok(F&& f) {
  try {
    f();
  } catch (const CheckFailed& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST(FuzzCorpus, ReadField) { replay("read_field", fuzz_read_field_one); }
TEST(FuzzCorpus, ReadFloatAt) { replay("read_float_at", fuzz_read_float_at_one); }
TEST(FuzzCorpus, SaveLoad) { replay("save_load", fuzz_save_load_one); }
TEST(FuzzCorpus, HighScores) { replay("high_scores", fuzz_high_scores_one); }

const std::string kMegabyte(1 << 20, 'a');

TEST(FuzzLongLines, ReadFieldMegabyteLines) {
  for (const std::string& file : {kMegabyte, kMegabyte + "\r\nb", "\"" + kMegabyte, " \"" + kMegabyte + "\" x,y",
                                  std::string(1 << 20, ' '), std::string(1 << 18, ','), kMegabyte + "\x1a" + "b"}) {
    SCOPED_TRACE(shown(file, 8));
    expect_ok([&] { read_field_check(file); });
  }
}

TEST(FuzzLongLines, SaveFileWithMegabyteLines) {
  // A 1 MB armor shows on the stats screen, a 1 MB spell name on the main screen.
  const std::string binary(287, '\x7f');
  expect_ok([&] { save_load_check(kMegabyte + "\r\n", binary, true); });
  expect_ok([&] { save_load_check("\r\n" + kMegabyte + "\r\n", std::nullopt, false); });
}

TEST(FuzzLongLines, HighScoreNamesWithMegabyteLines) {
  expect_ok([&] { high_scores_check(kMegabyte + "\r\n", std::nullopt, 5.0f, "bob"); });
  expect_ok([&] { high_scores_check("\"" + kMegabyte, std::string(35, '\0'), 0.0f, ""); });
}

}  // namespace
}  // namespace tq::fuzz
