// What every request to the PLC needs, carried once: the client, the trace,
// the document its failures go into and the run's time limit, with the one
// Error 1010 a run reports.
#ifndef DRAVIK_PLC_PLC_REQUESTS_H_
#define DRAVIK_PLC_PLC_REQUESTS_H_

#include <optional>
#include <string>
#include <string_view>

#include "plc/deadline.h"
#include "plc/plc_client.h"
#include "report/condition.h"
#include "report/result_document.h"
#include "report/trace_log.h"

namespace dravik {

// The requests of one run. All four collaborators must outlive it.
class PlcRequests {
 public:
  PlcRequests(PlcClient& client, TraceLog& trace, ResultDocument& document,
              const Deadline& deadline)
      : client_(client),
        trace_(trace),
        document_(document),
        deadline_(deadline) {}

  PlcClient& client() { return client_; }
  TraceLog& trace() { return trace_; }
  ResultDocument& document() { return document_; }
  const Deadline& deadline() const { return deadline_; }

  // True while a request may start. Once the limit is reached, reports
  // Error 1010 (trace and document, once per run) and returns false.
  bool mayStart();

  // True exactly when `result`, the result of `operation`, is 0. Traces
  // it; a failure is reported in the document as a condition of `kind`
  // ("operation: text"), except that a request that failed at or after the
  // deadline is reported as Error 1010.
  bool check(int result, std::string_view operation, ConditionKind kind);

  // Traces `result` of `operation` and returns its failure text (nothing
  // for 0), reporting nothing.
  std::optional<std::string> traceResult(int result,
                                         std::string_view operation);

  // Reports Error 1010 in trace and document, the first time only.
  void reportTimeUp();

  // Marks Error 1010 as reported and traces it, the first time only: true
  // then, when the caller must hand timeUpText() on; false once reported.
  bool expire();
  // True once Error 1010 has been reported: no further request is made.
  bool expired() const { return expired_; }

 private:
  PlcClient& client_;
  TraceLog& trace_;
  ResultDocument& document_;
  const Deadline& deadline_;
  bool expired_ = false;
};

}  // namespace dravik

#endif  // DRAVIK_PLC_PLC_REQUESTS_H_
