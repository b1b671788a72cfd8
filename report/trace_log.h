// The trace log: a time-stamped account of a run in "Profiler.Trc" beside the
// profiles, switched on by naming the diagnostic profile. Every call is a
// no-op while tracing is off.
#ifndef DRAVIK_REPORT_TRACE_LOG_H_
#define DRAVIK_REPORT_TRACE_LOG_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dravik {

inline constexpr std::string_view kTraceFileName = "Profiler.Trc";

class TraceLog {
 public:
  explicit TraceLog(Platform& platform) : platform_(platform) {}

  // Creates (truncates) the trace file in `directory`; false, with nothing
  // written, when it cannot be created.
  bool open(const std::string& directory);

  // One line: "hh:mm:ss", a blank and `message`, flushed as it is written.
  void trace(std::string_view message);

  // Closes the file.
  void endTrace();

  bool enabled() const { return file_ != nullptr; }

 private:
  Platform& platform_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace dravik

#endif  // DRAVIK_REPORT_TRACE_LOG_H_
