// The uniform reaction to a client-library result: a trace line, and on
// failure an error in the document. Library codes never travel further up.
#ifndef DRAVIK_PLC_PLC_RESULT_H_
#define DRAVIK_PLC_PLC_RESULT_H_

#include <string>
#include <string_view>

#include "plc/plc_client.h"

namespace dravik {

struct SensorRun;

// True exactly when `code` is 0. Traces the result; a failure is also
// reported as `operation` + ": " + its text.
bool checkPlcResult(SensorRun& run, int code, std::string_view operation);

// The library's text for a positive error code, cut at its first zero byte,
// or "LIB : Error getting text" when the library gives none.
std::string plcErrorText(PlcClient& client, int code);

// True when `code` says the connection itself failed (its TCP or ISO part,
// the low 20 bits, is set) rather than the CPU answering with an error.
bool isConnectionFailure(int code);

}  // namespace dravik

#endif  // DRAVIK_PLC_PLC_RESULT_H_
