// Starting a program as a child process and waiting for it: standard output
// captured byte for byte (or closed, or a pipe nobody reads), a hard time
// limit, and what the run cost, from the kernel; and code forked into
// children that race each other. For the end-to-end tests, the benchmark and
// races between processes; POSIX only.
#ifndef DRAVIK_TESTING_CHILD_PROCESS_H_
#define DRAVIK_TESTING_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// The time limit of a run of a built program in the tests: generous, it
// only proves that the run ends. No test measures speed.
inline constexpr int kRunLimitSeconds = 60;

// What the child's standard output is.
enum class ChildOutput {
  Captured,    // a pipe the parent reads (finish, readLine)
  Closed,      // no descriptor 1 at all
  BrokenPipe,  // a pipe whose reading end is closed before the child runs
};

struct ChildOptions {
  // The child's working directory; empty keeps the parent's.
  std::string workingDirectory = {};
  ChildOutput output = ChildOutput::Captured;
  // Standard error on /dev/null instead of the parent's.
  bool discardErrors = false;
  // When not empty, standard error goes to this file, made anew, and
  // discardErrors is ignored.
  std::string errorFile = {};
};

struct RunResult {
  // Every byte the program wrote to standard output (when captured).
  std::string output;
  // The exit status when the program exited by itself, otherwise -1.
  int exitStatus = -1;
  // The signal that ended the program, otherwise 0.
  int signal = 0;
  // Killed because it ran past its time limit.
  bool timedOut = false;
  // From just before the child was started to its end.
  double wallMs = 0;
  // User plus system CPU time and peak resident memory of the child, from
  // wait4's rusage; 0 when it could not be reaped.
  double cpuMs = 0;
  long maxRssKib = 0;

  // "exit status N", "signal N" or "killed past its time limit", for one
  // assertion on how a run ended.
  std::string howItEnded() const;
};

// A program running as a child: standard input on /dev/null, standard
// output as the options say, standard error shared with the parent unless
// discarded, in a process group of its own, killed if the parent dies first
// (Linux). Everything the child needs is prepared before fork().
class ChildProcess {
 public:
  // Starts `binary` with `args` (argv[0] is `binary`). Throws
  // std::runtime_error when it cannot be started; a program that cannot be
  // executed exits with status 127.
  ChildProcess(const std::string& binary, const std::vector<std::string>& args,
               const ChildOptions& options = {});
  // Kills the process group if the child still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Reads captured output up to the next LF, within `limit`. Returns the
  // line without its LF, or nothing when the output ends or the time runs
  // out first (`partial` then holds what came of the line, if given).
  std::optional<std::string> readLine(std::chrono::milliseconds limit,
                                      std::string* partial = nullptr);

  // Collects the captured output until it ends, then waits for the child;
  // kills its process group when it runs past `timeLimitSeconds` from now.
  // Call once; afterwards the child is reaped.
  RunResult finish(int timeLimitSeconds);

  // Sends `signal` to the child alone, unless it has been reaped.
  void kill(int signal);

  // Waits up to `limit` for the child to end and reaps it. Returns its raw
  // wait status (also for later calls), or nothing while it still runs.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

 private:
  void reap(int waitStatus, const ::rusage& usage);

  pid_t pid_ = -1;
  int output_ = -1;  // reading end of the captured output, or -1
  int pidfd_ = -1;   // readable once the child has ended, or -1
  std::chrono::steady_clock::time_point started_;
  std::optional<int> waitStatus_;
  RunResult cost_;
};

// Starts, captures and waits: ChildProcess(...).finish(timeLimitSeconds).
RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const ChildOptions& options, int timeLimitSeconds);
// The same in `workingDirectory` ("" keeps the caller's).
RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const std::string& workingDirectory, int timeLimitSeconds);

// Runs `body(i)` for each i in [0, count) in a forked child of this
// process, all of them started together: no body begins before every child
// exists. A child ends with status 0 when its body returns true and 1
// otherwise (also when it throws); it is killed if the parent dies first
// (Linux). Waits for all of them and returns how many bodies returned true.
// For races between processes; the calling process must have no other
// threads. Throws std::runtime_error when the children cannot be started (any
// already forked are then waited for).
int runForkedTogether(int count, const std::function<bool(int)>& body);

}  // namespace dravik

#endif  // DRAVIK_TESTING_CHILD_PROCESS_H_
