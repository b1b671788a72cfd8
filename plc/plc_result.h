// The uniform reaction to a client-library result: a trace line, and on
// failure an error in the document. Library codes never travel further up.
#ifndef DRAVIK_PLC_PLC_RESULT_H_
#define DRAVIK_PLC_PLC_RESULT_H_

#include <optional>
#include <string>
#include <string_view>

#include "plc/plc_client.h"
#include "report/condition.h"
#include "report/result_document.h"
#include "report/trace_log.h"

namespace dravik {

// Nothing when `code`, the result of `operation` on `client`, is 0, else the
// failure as the document reports it: `operation` + ": " + its text, which
// `client` is asked for. Traces the result into `trace` either way.
std::optional<std::string> tracePlcResult(int code, std::string_view operation,
                                          PlcClient& client, TraceLog& trace);

// True exactly when `code`, the result of `operation` on `client`, is 0.
// Traces the result into `trace`; a failure is also reported in `document`
// as a condition of `kind`, `operation` + ": " + its text, which `client`
// is asked for.
bool checkPlcResult(int code, std::string_view operation, ConditionKind kind,
                    PlcClient& client, TraceLog& trace,
                    ResultDocument& document);

// The library's text for a positive error code, cut at its first zero byte,
// or "LIB : Error getting text" when the library gives none.
std::string plcErrorText(PlcClient& client, int code);

// True when `code` says the connection itself failed (its TCP or ISO part,
// the low 20 bits, is set) rather than the CPU answering with an error.
bool isConnectionFailure(int code);

}  // namespace dravik

#endif  // DRAVIK_PLC_PLC_RESULT_H_
