// The connection to one PLC: by rack and slot for S7 PLCs (with one retry),
// or by a pair of TSAPs for a LOGO!; the PLC clock; the disconnection.
#ifndef DRAVIK_PLC_PLC_SESSION_H_
#define DRAVIK_PLC_PLC_SESSION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "plc/plc_client.h"

namespace dravik {

struct SensorRun;

// A date and time of the PLC clock. The zero value is 30 December 1899
// 00:00, shown as "30.12.99 00:00" until the clock is read.
struct PlcDateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct PlcSession {
  explicit PlcSession(PlcClient& client) : client(client) {}

  PlcClient& client;
  bool created = false;
  PlcDateTime plcTime;
  // The first reading of the monotonic clock; the profile's time limit
  // ("SPS-MaxTime: ") counts from it.
  int64_t startMs = 0;
  // Error 1010 has been reported: no further request is made.
  bool timeUp = false;
};

inline constexpr std::string_view kLogoType = "LOGO!";
inline constexpr int kRetryWaitMs = 2000;

// Milliseconds left of the run's time limit (0 once it is reached), or -1
// when the profile sets none.
int64_t timeLeftMs(SensorRun& run);
// True once the run's time limit has been reached; never without one.
bool timeIsUp(SensorRun& run);
// Reports "Error 1010: Time limit of N s reached..." once per run (trace and
// document); from then on the run makes no further request.
void reportTimeUp(SensorRun& run);
// True while a request may start; once the time limit is reached, reports
// it (reportTimeUp) and returns false.
bool mayStartRequest(SensorRun& run);
// checkPlcResult for a request, except that a request that failed at or
// after the deadline is reported as Error 1010.
bool checkRequest(SensorRun& run, int result, std::string_view operation);

void createClient(SensorRun& run);
// True when the connection stands; a failure has been reported.
bool connect(SensorRun& run);
// False when the run must stop: the document has been ended (Error 1008),
// the client disconnected and released, and the trace closed. True after
// Error 1010 too: the run then goes on to disconnect and close as usual.
bool readClock(SensorRun& run);
void disconnect(SensorRun& run);
void destroyClient(SensorRun& run);

// One byte of a TSAP from two hexadecimal digits, optionally after "$";
// 0 for anything that is not two characters.
int readHexByte(std::string_view text);

// The 16-bit TSAP from a text such as "01.00": characters 1-2 and 4-5.
uint16_t readTsap(std::string_view text);

// The broken-down time as a PLC date, or the zero date when its fields form
// no valid date or time.
PlcDateTime toPlcDateTime(const std::tm& time);

// The trace name of a connection type: "PG", "OP", "S7 Basic", else the
// number.
std::string connectionTypeName(int connectionType);

}  // namespace dravik

#endif  // DRAVIK_PLC_PLC_SESSION_H_
