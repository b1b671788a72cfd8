// dravik-plcsim as a child process of a test: a real S7 server on a free
// loopback port, started and stopped by the test. POSIX only.
#ifndef DRAVIK_TESTING_PLCSIM_PROCESS_H_
#define DRAVIK_TESTING_PLCSIM_PROCESS_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dravik {

class PlcSimProcess {
 public:
  // Starts the simulator with `args` (such as {"--db", "1:100"}; "--port 0"
  // is added when no port is given) and waits for its ready line. Throws
  // std::runtime_error when it does not get ready within a generous time.
  static std::unique_ptr<PlcSimProcess> start(std::vector<std::string> args);

  // Stops the simulator if it still runs.
  ~PlcSimProcess();
  PlcSimProcess(const PlcSimProcess&) = delete;
  PlcSimProcess& operator=(const PlcSimProcess&) = delete;

  // The loopback port it listens on.
  int port() const { return port_; }
  // Sends SIGTERM and waits for the simulator to end (SIGKILL after a
  // generous time). Returns its exit status, -1 when it did not exit by
  // itself. Once stopped, later calls return the same status.
  int stop();
  // Waits up to `seconds` for the simulator to end by itself. Returns its
  // exit status, or -1 while it still runs or when a signal ended it.
  int waitForExit(int seconds);

 private:
  PlcSimProcess(pid_t pid, int port) : pid_(pid), port_(port) {}
  void reap(int waitStatus);

  pid_t pid_;
  int port_;
  bool running_ = true;
  int exitStatus_ = -1;
};

// A port on 127.0.0.1 that is free right now (nothing listens there), for a
// test that needs a port before it starts a simulator or one where nothing
// answers.
int freeLoopbackPort();

}  // namespace dravik

#endif  // DRAVIK_TESTING_PLCSIM_PROCESS_H_
