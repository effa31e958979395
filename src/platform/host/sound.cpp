// The sound device over OpenAL Soft. One streaming source plays 16-bit
// stereo at 44100 Hz from a queue of four buffers; a feeding thread of its
// own refills them from the samples the game queued, so queue() returns at
// once. While nothing plays the device is paused (ALC_SOFT_pause_device)
// and the feeding thread sleeps until the next tune comes.
#include "platform/host/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/tune.h"

namespace tq {
namespace {

using namespace std::chrono_literals;

constexpr int kBufferCount = 4;
constexpr std::size_t kBufferBytes = 16384;
constexpr std::size_t kBufferSamples = kBufferBytes / sizeof(std::int16_t);  // both channels
constexpr auto kFeedInterval = 10ms;  // a buffer lasts about 93 ms
// The device keeps running this long after the last sound has been mixed,
// so a host driver can still play out what it holds before the pause.
constexpr auto kIdleBeforePause = 250ms;

}  // namespace

struct HostSound::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint source = 0;
  ALuint buffers[kBufferCount] = {};
  LPALCDEVICEPAUSESOFT pause_device = nullptr;
  LPALCDEVICERESUMESOFT resume_device = nullptr;

  // Everything below, and every call on the source and its buffers, is
  // guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable wake;
  std::thread feeder;
  bool stopping = false;
  bool device_paused = false;
  std::vector<std::int16_t> pending;  // interleaved samples not yet in a buffer
  std::size_t pending_read = 0;
  std::vector<ALuint> free_buffers;
  struct Queued {
    ALuint buffer;
    ALint frames;
  };
  std::deque<Queued> in_source;  // buffers queued on the source, oldest first

  bool has_pending() const { return pending_read < pending.size(); }

  // Unqueues the buffers the source has finished with.
  void reclaim() {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !in_source.empty(); --processed) {
      ALuint b = in_source.front().buffer;
      alSourceUnqueueBuffers(source, 1, &b);
      in_source.pop_front();
      free_buffers.push_back(b);
    }
  }

  void refill() {
    while (!free_buffers.empty() && has_pending()) {
      const std::size_t count = std::min(kBufferSamples, pending.size() - pending_read);
      ALuint b = free_buffers.back();
      free_buffers.pop_back();
      alBufferData(b, AL_FORMAT_STEREO16, pending.data() + pending_read,
                   static_cast<ALsizei>(count * sizeof(std::int16_t)), kTuneRate);
      alSourceQueueBuffers(source, 1, &b);
      in_source.push_back({b, static_cast<ALint>(count / 2)});
      pending_read += count;
    }
    if (!has_pending()) {
      pending.clear();
      pending_read = 0;
    }
    if (!in_source.empty()) {
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(source);  // first start, or after running dry
    }
  }

  // Frames queued and not yet played: waiting samples plus what the source
  // still holds beyond its play position.
  std::int64_t frames_left() {
    std::int64_t frames = static_cast<std::int64_t>(pending.size() - pending_read) / 2;
    if (in_source.empty()) return frames;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) return frames;  // every buffer played
    std::int64_t held = 0;
    for (const Queued& q : in_source) held += q.frames;
    if (state == AL_PLAYING || state == AL_PAUSED) {
      ALint offset = 0;  // counted from the oldest buffer still queued
      alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
      held -= offset;
    }
    return frames + std::max<std::int64_t>(0, held);
  }

  void pause() {
    if (device_paused) return;
    if (pause_device) pause_device(device);
    device_paused = true;
  }

  void resume() {
    if (!device_paused) return;
    if (resume_device) resume_device(device);
    device_paused = false;
  }

  void feed() {
    std::unique_lock lock(mutex);
    auto idle_since = std::chrono::steady_clock::now();
    while (!stopping) {
      reclaim();
      if (has_pending()) {
        resume();
        refill();
      }
      if (!in_source.empty() || has_pending()) {
        idle_since = std::chrono::steady_clock::now();
        wake.wait_for(lock, kFeedInterval);
        continue;
      }
      // Nothing left to play.
      if (!device_paused) {
        auto pause_at = idle_since + kIdleBeforePause;
        if (std::chrono::steady_clock::now() < pause_at) {
          wake.wait_until(lock, pause_at);
          continue;
        }
        pause();
      }
      wake.wait(lock, [&] { return stopping || has_pending(); });
    }
  }

  void release() {
    if (source) {
      alSourceStop(source);
      alSourcei(source, AL_BUFFER, 0);
      alDeleteSources(1, &source);
      source = 0;
    }
    if (buffers[0]) {
      alDeleteBuffers(kBufferCount, buffers);
      std::fill(std::begin(buffers), std::end(buffers), 0u);
    }
    if (context) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
      context = nullptr;
    }
    if (device) {
      alcCloseDevice(device);
      device = nullptr;
    }
    pause_device = nullptr;
    resume_device = nullptr;
    device_paused = false;
    pending.clear();
    pending_read = 0;
    free_buffers.clear();
    in_source.clear();
  }
};

HostSound::HostSound() : impl_(std::make_unique<Impl>()) {}

HostSound::~HostSound() { close(); }

int HostSound::open() {
  Impl& s = *impl_;
  if (s.device) return 0;
  s.device = alcOpenDevice(nullptr);
  if (!s.device) return 111;
  s.context = alcCreateContext(s.device, nullptr);
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    s.release();
    return 222;
  }
  alGetError();
  alGenSources(1, &s.source);
  alGenBuffers(kBufferCount, s.buffers);
  if (alGetError() != AL_NO_ERROR) {
    // A context that cannot give one source and four buffers is no context.
    s.release();
    return 222;
  }
  // The samples go to the speakers as they are: left to left, right to right.
  alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(s.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  s.free_buffers.assign(std::begin(s.buffers), std::end(s.buffers));

  if (alcIsExtensionPresent(s.device, "ALC_SOFT_pause_device")) {
    s.pause_device = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(s.device, "alcDevicePauseSOFT"));
    s.resume_device = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(s.device, "alcDeviceResumeSOFT"));
    if (!s.pause_device || !s.resume_device) {
      s.pause_device = nullptr;
      s.resume_device = nullptr;
    }
  }

  s.stopping = false;
  s.feeder = std::thread([&s] { s.feed(); });
  return 0;
}

std::int64_t HostSound::queue(std::vector<std::int16_t> stereo) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  if (!s.device) return 0;
  const std::int64_t earlier_ms = s.frames_left() * 1000 / kTuneRate;
  if (!stereo.empty()) {
    if (s.pending.empty())
      s.pending = std::move(stereo);
    else
      s.pending.insert(s.pending.end(), stereo.begin(), stereo.end());
    s.wake.notify_one();
  }
  return earlier_ms;
}

void HostSound::close() {
  Impl& s = *impl_;
  if (s.feeder.joinable()) {
    {
      std::lock_guard lock(s.mutex);
      s.stopping = true;
    }
    s.wake.notify_one();
    s.feeder.join();
  }
  std::lock_guard lock(s.mutex);
  s.release();
}

}  // namespace tq
