// A program started as a child process and waited on until it writes its
// first line to standard output, its ready line: the simulated PLC, the
// hostile PLC, the wire recorder, the benchmark's simulator. Stopped with
// SIGTERM when the handle goes. POSIX only.
#ifndef DRAVIK_TESTING_SERVER_PROCESS_H_
#define DRAVIK_TESTING_SERVER_PROCESS_H_

#include <chrono>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace dravik {

class ServerProcess {
 public:
  // Starts `binary` with `args` and returns once it has written its first
  // line. Throws std::runtime_error, saying what came of the line, when it
  // ends or stays silent for a generous time first (it is killed then).
  ServerProcess(const std::string& binary, const std::vector<std::string>& args,
                const ChildOptions& options = {});
  // Stops the program if it still runs.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The first line, without its LF.
  const std::string& readyLine() const { return readyLine_; }
  // The port of a ready line "... ready on 127.0.0.1:PORT", otherwise 0.
  int loopbackPort() const;

  // Sends SIGTERM and waits for the program to end (SIGKILL after a
  // generous time). Returns its exit status, -1 when it did not exit by
  // itself. Once stopped, later calls return the same status.
  int stop();
  // Waits up to `seconds` for the program to end by itself. Returns its
  // exit status, or -1 while it still runs or when a signal ended it.
  int waitForExit(int seconds);

 private:
  ChildProcess child_;
  std::string readyLine_;
};

}  // namespace dravik

#endif  // DRAVIK_TESTING_SERVER_PROCESS_H_
