#include "platform/host/outside_end.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tq {

namespace {

sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> request_end) : request_end_(std::move(request_end)) {
  const sigset_t set = end_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (signal_fd_ < 0 || stop_fd_ < 0) {
    // Without a watcher the signals end the program the plain way.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  watcher_ = std::thread([this] { watch(); });
}

EndSignals::~EndSignals() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stop_fd_, &one, sizeof one);
    watcher_.join();
  }
  if (signal_fd_ >= 0) close(signal_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
}

void EndSignals::watch() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      // Interrupted: at once again. Failing for another reason (no memory
      // for it, say): again a little later, rather than spinning.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (fds[1].revents) return;
    signalfd_siginfo info{};
    if (read(signal_fd_, &info, sizeof info) != sizeof info) continue;
    const int signal = static_cast<int>(info.ssi_signo);
    int first = 0;
    if (signal_.compare_exchange_strong(first, signal)) {
      request_end_();
      continue;
    }
    // A second signal while the end is under way: whatever holds it up, the
    // program ends now. A commit cut short here is finished by the next
    // access to its files.
    std::_Exit(128 + signal);
  }
}

namespace {

std::function<void()> g_request_end;
std::atomic<const std::atomic<bool>*> g_game_done{nullptr};

// Xlib calls this when the connection to the display is lost; the process
// must not come back from it.
int on_display_lost(Display*) {
  std::fprintf(stderr, "tamberlow: the display has gone away\n");
  std::fflush(stderr);
  if (g_request_end) g_request_end();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  const std::atomic<bool>* done = g_game_done.load();
  while (done && !done->load() && std::chrono::steady_clock::now() < give_up) usleep(2000);
  std::_Exit(1);
}

}  // namespace

DisplayLostWatch end_when_display_lost(std::function<void()> request_end, const std::atomic<bool>* game_done) {
  g_request_end = std::move(request_end);
  g_game_done = game_done;
  return DisplayLostWatch(XSetIOErrorHandler(on_display_lost));
}

DisplayLostWatch::~DisplayLostWatch() {
  if (!armed_) return;
  XSetIOErrorHandler(previous_);
  g_game_done = nullptr;
  g_request_end = nullptr;
}

}  // namespace tq
