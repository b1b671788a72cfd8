// The part of the real platform that is the same on every system: standard
// output collected into chunks, and the line end. The rest is in
// real_platform_posix.cpp or real_platform_win32.cpp, writeStandardOutput
// among it.
#include "platform/real_platform.h"

#include "util/lines.h"

namespace dravik {

RealPlatform::~RealPlatform() { flushOutput(); }

void RealPlatform::writeLine(std::string_view text) {
  appendLine(pendingOutput_, text);
  if (pendingOutput_.size() >= kOutputChunk) flushOutput();
}

void RealPlatform::flushOutput() {
  writeStandardOutput(pendingOutput_);
  pendingOutput_.clear();
}

}  // namespace dravik
