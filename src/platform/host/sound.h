// The sound device: OpenAL Soft's default device with one context, and one
// streaming source fed through a queue of four buffers on a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

class HostSound {
 public:
  HostSound();
  ~HostSound();
  HostSound(const HostSound&) = delete;
  HostSound& operator=(const HostSound&) = delete;

  // Opens the default device and its context: 0, or the program's exit
  // code when it fails (111: no device, 222: no context).
  int open();
  // Queues 16-bit stereo samples at 44100 a second and returns at once;
  // the result is the milliseconds of sound still queued from earlier calls.
  std::int64_t queue(std::vector<std::int16_t> stereo);
  // Stops the stream thread and closes the context and the device.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tq
