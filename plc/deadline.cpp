#include "plc/deadline.h"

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

}  // namespace dravik
