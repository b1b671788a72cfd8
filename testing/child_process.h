// Runs a built program as a child process for end-to-end tests: in a given
// working directory, with its standard output captured byte for byte and a
// hard time limit. POSIX only, like the tests that use it.
#ifndef DRAVIK_TESTING_CHILD_PROCESS_H_
#define DRAVIK_TESTING_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

struct RunResult {
  // Every byte the program wrote to standard output.
  std::string output;
  // The exit status when the program exited by itself, otherwise -1.
  int exitStatus = -1;
  // The signal that ended the program, otherwise 0.
  int signal = 0;
  // Killed because it ran past its time limit.
  bool timedOut = false;
};

// A program started by spawnChild, for tests that act while it runs.
class RunningProgram {
 public:
  // Starts the program as spawnChild does.
  RunningProgram(const std::string& binary,
                 const std::vector<std::string>& args,
                 const std::string& workingDirectory);
  // Kills the program if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Collects the output until the program ends, killing its process group
  // when it runs past `timeLimitSeconds` from now. Call once.
  RunResult finish(int timeLimitSeconds);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool reaped_ = false;
};

// Starts, captures and waits: RunningProgram(...).finish(timeLimitSeconds).
RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const std::string& workingDirectory, int timeLimitSeconds);

// Starts `binary` with `args` in `workingDirectory` ("" keeps the test's),
// standard input on /dev/null, standard output on a pipe whose read end goes
// to `output` (close-on-exec), standard error shared with the test, in a
// process group of its own, killed if the test process dies first (Linux).
// Returns its pid. Throws std::runtime_error when it cannot be started; a
// program that cannot be executed exits with status 127.
pid_t spawnChild(const std::string& binary,
                 const std::vector<std::string>& args,
                 const std::string& workingDirectory, int& output);

// Waits up to `limit` for child `pid` to end and returns its raw wait status,
// or nothing while it still runs.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit);

}  // namespace dravik

#endif  // DRAVIK_TESTING_CHILD_PROCESS_H_
