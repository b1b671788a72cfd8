// The run's time limit ("SPS-MaxTime: "): how much of it is left and the
// text of the one Error 1010 a run reports when it runs out. Time only:
// what a request does about it is PlcRequests' part.
#ifndef DRAVIK_PLC_DEADLINE_H_
#define DRAVIK_PLC_DEADLINE_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace dravik {

class Deadline {
 public:
  // `limitSeconds` counts from `startMs`, a reading of `clock`'s monotonic
  // clock; 0 sets no limit. `clock` must outlive the deadline.
  Deadline(Platform& clock, int64_t startMs, int limitSeconds)
      : clock_(clock), startMs_(startMs), limitSeconds_(limitSeconds) {}

  // Milliseconds left (0 once the limit is reached), or -1 without a limit.
  int64_t timeLeftMs() const;
  // True once the limit has been reached; never without one.
  bool isUp() const { return timeLeftMs() == 0; }

  // "Error 1010: Time limit of N s reached...".
  std::string timeUpText() const;

 private:
  Platform& clock_;
  int64_t startMs_;
  int limitSeconds_;
};

}  // namespace dravik

#endif  // DRAVIK_PLC_DEADLINE_H_
