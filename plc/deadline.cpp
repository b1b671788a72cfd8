#include "plc/deadline.h"

#include "plc/plc_result.h"

namespace dravik {

int64_t Deadline::timeLeftMs() const {
  if (limitSeconds_ <= 0) return -1;
  int64_t elapsed = clock_.monotonicMilliseconds() - startMs_;
  int64_t left = int64_t{limitSeconds_} * 1000 - elapsed;
  return left > 0 ? left : 0;
}

std::string Deadline::timeUpText() const {
  return "Error 1010: Time limit of " + std::to_string(limitSeconds_) +
         " s reached...";
}

bool Deadline::expire(TraceLog& trace) {
  if (expired_) return false;
  expired_ = true;
  trace.trace("SPS " + timeUpText());
  return true;
}

bool Deadline::mayStartRequest(TraceLog& trace, ResultDocument& document) {
  if (!isUp()) return true;
  if (expire(trace)) document.reportError(timeUpText());
  return false;
}

bool Deadline::checkRequest(int result, std::string_view operation,
                            PlcClient& client, TraceLog& trace,
                            ResultDocument& document) {
  if (result != 0 && isUp()) {
    if (expire(trace)) document.reportError(timeUpText());
    return false;
  }
  return checkPlcResult(result, operation, client, trace, document);
}

}  // namespace dravik
