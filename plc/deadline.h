// The run's time limit ("SPS-MaxTime: "): how much of it is left, whether a
// request may still start, and the one Error 1010 a run reports when it
// runs out.
#ifndef DRAVIK_PLC_DEADLINE_H_
#define DRAVIK_PLC_DEADLINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "plc/plc_client.h"
#include "report/result_document.h"
#include "report/trace_log.h"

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
  // Marks the time limit as reported and traces it ("SPS " + timeUpText()),
  // the first time only: true then, when the caller must write timeUpText()
  // into the document; false once it has been reported.
  bool expire(TraceLog& trace);
  // True once Error 1010 has been reported: no further request is made.
  bool expired() const { return expired_; }

  // True while a request may start. Once the limit is reached, reports
  // Error 1010 (trace and document, once per run) and returns false.
  bool mayStartRequest(TraceLog& trace, ResultDocument& document);
  // checkPlcResult for a request, except that a request that failed at or
  // after the deadline is reported as Error 1010.
  bool checkRequest(int result, std::string_view operation, PlcClient& client,
                    TraceLog& trace, ResultDocument& document);

 private:
  Platform& clock_;
  int64_t startMs_;
  int limitSeconds_;
  bool expired_ = false;
};

}  // namespace dravik

#endif  // DRAVIK_PLC_DEADLINE_H_
