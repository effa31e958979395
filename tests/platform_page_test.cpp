#include <gtest/gtest.h>

#include "platform/text_page.h"

namespace tq {
namespace {

TEST(TextPage, LineReachingColumn80IsFollowedByOneLineEnd) {
  TextPage p;
  p.print({std::string(80, 'x')});
  EXPECT_EQ(p.row(), 2);
  p.print({"next"});
  EXPECT_EQ(p.row_trimmed(2), "next");
}

}  // namespace
}  // namespace tq
