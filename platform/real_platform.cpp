// The part of the real platform that is the same on every system: standard
// output collected into chunks, the line end and the two clocks. The rest
// is in real_platform_posix.cpp or real_platform_win32.cpp, writeStandardOutput
// among it.
#include "platform/real_platform.h"

#include <chrono>

#include "util/lines.h"

namespace dravik {

RealPlatform::~RealPlatform() { flushOutput(); }

void RealPlatform::writeLine(std::string_view text) {
  appendLine(pendingOutput_, text);
  if (pendingOutput_.size() >= kOutputChunk) flushOutput();
}

void RealPlatform::writeText(std::string_view bytes) {
  pendingOutput_.append(bytes);
  if (pendingOutput_.size() >= kOutputChunk) flushOutput();
}

int64_t RealPlatform::utcSeconds() {
  // system_clock counts from 1970-01-01 UTC on every system (C++20).
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t RealPlatform::monotonicMilliseconds() {
  // steady_clock is CLOCK_MONOTONIC on POSIX and the performance counter on
  // Windows: neither moves with the time of day.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RealPlatform::flushOutput() {
  writeStandardOutput(pendingOutput_);
  pendingOutput_.clear();
}

}  // namespace dravik
