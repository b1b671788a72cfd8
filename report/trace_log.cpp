#include "report/trace_log.h"

#include "util/text.h"

namespace dravik {

bool TraceLog::open(const std::string& directory) {
  file_ =
      platform_.createFile(joinPath(directory, std::string(kTraceFileName)));
  return file_ != nullptr;
}

void TraceLog::trace(std::string_view message) {
  if (!file_) return;
  TimeOfDay now = platform_.timeOfDay();
  std::string line = formatTime(now.hour, now.minute, now.second);
  line.push_back(' ');
  line.append(message);
  file_->writeLine(line);
}

void TraceLog::endTrace() { file_.reset(); }

}  // namespace dravik
