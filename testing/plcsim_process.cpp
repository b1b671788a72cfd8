#include "testing/plcsim_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "testing/child_process.h"

#ifndef DRAVIK_PLCSIM_BINARY
#error "DRAVIK_PLCSIM_BINARY names the built dravik-plcsim"
#endif

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: the simulator is ready in milliseconds, but test machines can
// be busy.
constexpr auto kReadyLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(30);
constexpr char kReadyPrefix[] = "dravik-plcsim ready on 127.0.0.1:";

// Reads the first line of `output`, up to the deadline. False when the
// stream ends or the time runs out before a whole line.
bool readLine(int output, Clock::time_point deadline, std::string& line) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    pollfd readable{output, POLLIN, 0};
    int ready = poll(&readable, 1,
                     static_cast<int>(std::max<long long>(
                         0, static_cast<long long>(left.count()))));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c;
    ssize_t count = read(output, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

std::unique_ptr<PlcSimProcess> PlcSimProcess::start(
    std::vector<std::string> args) {
  bool hasPort = std::any_of(args.begin(), args.end(), [](const auto& arg) {
    return arg == "--port" || arg.rfind("--port=", 0) == 0;
  });
  if (!hasPort) args.insert(args.begin(), {"--port", "0"});

  int output = -1;
  pid_t pid = spawnChild(DRAVIK_PLCSIM_BINARY, args, "", output);
  std::string line;
  bool gotLine = readLine(output, Clock::now() + kReadyLimit, line);
  close(output);
  int port = 0;
  if (gotLine && line.rfind(kReadyPrefix, 0) == 0) {
    port = std::atoi(line.c_str() + sizeof kReadyPrefix - 1);
  }
  std::unique_ptr<PlcSimProcess> process(new PlcSimProcess(pid, port));
  if (port <= 0) {
    int status = process->stop();
    throw std::runtime_error("dravik-plcsim did not get ready (first line '" +
                             line + "', exit status " + std::to_string(status) +
                             ")");
  }
  return process;
}

PlcSimProcess::~PlcSimProcess() { stop(); }

void PlcSimProcess::reap(int waitStatus) {
  running_ = false;
  exitStatus_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

int PlcSimProcess::stop() {
  if (!running_) return exitStatus_;
  kill(pid_, SIGTERM);
  std::optional<int> status = waitForChild(pid_, kStopLimit);
  if (!status) {
    kill(pid_, SIGKILL);
    status = waitForChild(pid_, kStopLimit);
  }
  if (status) {
    reap(*status);
  } else {
    running_ = false;
  }
  return exitStatus_;
}

int PlcSimProcess::waitForExit(int seconds) {
  if (!running_) return exitStatus_;
  std::optional<int> status = waitForChild(pid_, std::chrono::seconds(seconds));
  if (status) reap(*status);
  return exitStatus_;
}

int freeLoopbackPort() {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

}  // namespace dravik
