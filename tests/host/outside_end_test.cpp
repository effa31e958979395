// Ends from outside the program: a second ending signal while the first
// end is held up, and which X errors mean the window is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/outside_end.h"
#include "platform/host/wake.h"

// After GoogleTest, whose names X's macros (None, ...) would spoil.
#include <X11/X.h>
#include <X11/Xlib.h>

namespace tq {
namespace {

// A program whose end is held up (its end request does nothing): the first
// signal asks for the end, the second ends the process with 128 + its
// number.
TEST(EndSignals, ASecondSignalEndsAnEndThatIsHeldUp) {
  alarm(60);  // should the second signal be lost, fail loudly instead of hanging
  for (int second : {SIGTERM, SIGINT, SIGHUP}) {
    int asked[2];
    ASSERT_EQ(pipe(asked), 0);
    const pid_t child = fork();
    if (child == 0) {
      EndSignals signals([&] { [[maybe_unused]] ssize_t n = write(asked[1], "e", 1); });
      [[maybe_unused]] ssize_t n = write(asked[1], "r", 1);  // watching now
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    char c = 0;
    ASSERT_EQ(read(asked[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
    kill(child, SIGTERM);
    ASSERT_EQ(read(asked[0], &c, 1), 1);
    EXPECT_EQ(c, 'e') << "the first signal did not ask for the end";
    kill(child, second);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + second);
    close(asked[0]);
    close(asked[1]);
  }
  alarm(0);
}

// The display-lost handler points at the run's own request and flag: once
// the run is over, the display library's handler before it is back.
TEST(DisplayLost, TheWatchPutsBackTheHandlerBeforeIt) {
  auto current = [] {
    const XIOErrorHandler h = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(h);
    return h;
  };
  const XIOErrorHandler before = current();
  {
    std::atomic<bool> done{false};
    const DisplayLostWatch watch = end_when_display_lost([] {}, &done);
    EXPECT_NE(current(), before);
  }
  EXPECT_EQ(current(), before);
}

TEST(XErrors, OnlyANoSuchWindowAboutTheWindowItselfLosesIt) {
  constexpr unsigned long kWindow = 0x2400007;
  EXPECT_TRUE(x_error_loses_window(BadWindow, kWindow, kWindow));
  EXPECT_TRUE(x_error_loses_window(BadDrawable, kWindow, kWindow));
  EXPECT_FALSE(x_error_loses_window(BadMatch, kWindow, kWindow));
  EXPECT_FALSE(x_error_loses_window(BadValue, kWindow, kWindow));
  EXPECT_FALSE(x_error_loses_window(BadAccess, kWindow, kWindow));
  EXPECT_FALSE(x_error_loses_window(BadWindow, 0x2400009, kWindow));
  EXPECT_FALSE(x_error_loses_window(BadWindow, 0, 0));
}

}  // namespace
}  // namespace tq
