/*
 * Checks how a typed answer line is read as a number or as text, against tables of expected
 * results. number_answer_value returns an optional float, and an empty optional means the answer
 * is refused. A second test asserts that every prefix of an accepted number is itself accepted.
 * The text test calls text_answer_ok first and checks text_answer_value only for accepted answers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_answer.h"

namespace tq {
namespace {

// One answer and the number it must give; an empty value means number_answer_value must refuse it.
struct NumberCase {
  std::string answer;
  std::optional<float> value;  // nothing: refused
};

TEST(LineAnswer, NumberAnswers) {
  // Short name for refusal, so each table row stays on one line.
  const auto no = std::nullopt;
  const std::vector<NumberCase> cases = {
      // Whole forms.
      {"", 0.0f}, {"0", 0.0f}, {"7", 7.0f}, {"120", 120.0f}, {"-1.5", -1.5f}, {"0.5", 0.5f}, {".25", 0.25f},
      {"-.5", -0.5f}, {"1e3", 1000.0f}, {"2E+2", 200.0f}, {"25E-1", 2.5f}, {"1.5e1", 15.0f},
      // Unfinished forms count 0 for what is missing.
      {"-", 0.0f}, {".", 0.0f}, {"-.", 0.0f}, {"1.", 1.0f}, {"2E", 2.0f}, {"2e-", 2.0f}, {"2E+", 2.0f},
      {"&", 0.0f}, {"&H", 0.0f}, {"&o", 0.0f}, {"&b", 0.0f},
      // Based whole numbers, either letter case.
      {"&HFF", 255.0f}, {"&hff", 255.0f}, {"&H1a", 26.0f}, {"&O17", 15.0f}, {"&o777", 511.0f},
      {"&B101", 5.0f}, {"&b0", 0.0f},
      // A leading 0 is the whole part before the point, or nothing.
      {"05", no}, {"00", no}, {"-05", no}, {"-0", 0.0f}, {"0.05", 0.05f}, {"0E1", 0.0f},
      // Not numbers.
      {"a", no}, {"1a", no}, {"+1", no}, {"1 ", no}, {" 1", no}, {"1..", no}, {"1.2.", no}, {"--1", no},
      {"1-", no}, {"E", no}, {".E", no}, {"-E1", no}, {"1E1.5", no}, {"1EE", no}, {"1E+-", no}, {"1D2", no},
      {"&H1G", no}, {"&O8", no}, {"&B2", no}, {"&X1", no}, {"&17", no}, {"-&H1", no}, {"1,2", no},
      // The 4-byte float range.
      {"3.4E38", 3.4e38f}, {"-3.4E38", -3.4e38f}, {"3.5E38", no}, {"-1E39", no}, {"1E999999999999", no},
      {std::string(39, '9'), no}, {"&H" + std::string(32, 'F'), no}, {"&H" + std::string(31, 'F'), 0x1p124f},
      {"&H" + std::string(8, 'F'), 4294967295.0f},
      {"1E-45", std::numeric_limits<float>::denorm_min()}, {"1E-60", 0.0f}, {"1E-400", 0.0f}, {"-1E-999", 0.0f},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    std::optional<float> got = number_answer_value(c.answer);
    // ASSERT ends this case before *got is read when acceptance differs; for example, "05" must
    // give nullopt, not 5.
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (c.value) {
      // Floats are compared exactly, so "1E-45" must round to denorm_min itself, not merely to
      // something close.
      EXPECT_EQ(*got, *c.value);
    }
  }
}

TEST(LineAnswer, EveryPrefixOfAnAcceptedNumberIsAccepted) {
  for (std::string full : {"-123.456e-7", "0.5E+3", "&HABCDEF", "&o17", "&B1011", "3.4E38", "-.5", "1E-60"}) {
    ASSERT_TRUE(number_answer_value(full).has_value()) << full;
    // n stops below full.size(), so the empty prefix is checked too; for "-.5" the prefixes are
    // "", "-" and "-.", each read as 0 in the table above.
    for (std::size_t n = 0; n < full.size(); ++n)
      EXPECT_TRUE(number_answer_value(full.substr(0, n)).has_value()) << full.substr(0, n);
  }
}

TEST(LineAnswer, TextAnswers) {
  struct Case {
    std::string answer;
    bool ok;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"", true, ""},
      {"Bob", true, "Bob"},
      {" Bob  ", true, " Bob  "},
      {"a,b", false, ""},
      {",", false, ""},
      {"\"", true, ""},
      {"\"ab", true, "ab"},
      {"\"ab\"", true, "ab"},
      {"\"a,b\"", true, "a,b"},
      {"\"ab\"c", false, ""},
      {"\"ab\"\"", false, ""},
      {"\"\"", true, ""},
      {"a\"b", true, "a\"b"},
      {"a\"b,\"", false, ""},
      {"x\x1b\xe9", true, "x\x1b\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer [" + c.answer + "]");
    EXPECT_EQ(text_answer_ok(c.answer), c.ok);
    // Refused cases carry an empty value that is never compared; "\"ab\"" is accepted and yields
    // ab without its quotes.
    if (c.ok) {
      EXPECT_EQ(text_answer_value(c.answer), c.value);
    }
  }
}

}  // namespace
}  // namespace tq
