#include "testing/tool_process.h"

#include <algorithm>
#include <stdexcept>

#include "testing/programs.h"

namespace dravik {

ToolProcess::ToolProcess(const std::string& binary,
                         const std::vector<std::string>& args)
    : ServerProcess(binary, args), port_(loopbackPort()) {
  if (port_ <= 0) {
    int status = stop();
    throw std::runtime_error(binary + " did not get ready (first line '" +
                             readyLine() + "', exit status " +
                             std::to_string(status) + ")");
  }
}

std::unique_ptr<ToolProcess> startPlcSim(std::vector<std::string> args) {
  bool hasPort = std::any_of(args.begin(), args.end(), [](const auto& arg) {
    return arg == "--port" || arg.rfind("--port=", 0) == 0;
  });
  if (!hasPort) args.insert(args.begin(), {"--port", "0"});
  return std::make_unique<ToolProcess>(kPlcSimProgram, args);
}

std::unique_ptr<ToolProcess> startHostilePlc(std::vector<std::string> args) {
  args.insert(args.begin(), {"--port", "0"});
  return std::make_unique<ToolProcess>(kHostilePlcProgram, args);
}

std::unique_ptr<ToolProcess> startWireRecorder(
    const std::vector<std::string>& args) {
  return std::make_unique<ToolProcess>(kWireRecorderProgram, args);
}

}  // namespace dravik
