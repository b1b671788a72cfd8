#include "testing/server_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace dravik {
namespace {

// Generous: the tools are ready in milliseconds, but test machines can be
// busy.
constexpr auto kReadyLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(30);

int exitStatus(std::optional<int> waitStatus) {
  return waitStatus && WIFEXITED(*waitStatus) ? WEXITSTATUS(*waitStatus) : -1;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& binary,
                             const std::vector<std::string>& args,
                             const ChildOptions& options)
    : child_(binary, args, options) {
  std::string partial;
  std::optional<std::string> line = child_.readLine(kReadyLimit, &partial);
  if (!line) {
    int status = stop();
    throw std::runtime_error(binary + " did not get ready (first line '" +
                             partial + "', exit status " +
                             std::to_string(status) + ")");
  }
  readyLine_ = *line;
}

ServerProcess::~ServerProcess() { stop(); }

int ServerProcess::loopbackPort() const {
  const std::string marker = " ready on 127.0.0.1:";
  size_t at = readyLine_.find(marker);
  if (at == std::string::npos) return 0;
  int port = std::atoi(readyLine_.c_str() + at + marker.size());
  return port > 0 && port <= 65535 ? port : 0;
}

int ServerProcess::stop() {
  child_.kill(SIGTERM);
  std::optional<int> status = child_.waitForExit(kStopLimit);
  if (!status) {
    child_.kill(SIGKILL);
    status = child_.waitForExit(kStopLimit);
  }
  return exitStatus(status);
}

int ServerProcess::waitForExit(int seconds) {
  return exitStatus(child_.waitForExit(std::chrono::seconds(seconds)));
}

}  // namespace dravik
