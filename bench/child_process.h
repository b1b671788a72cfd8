// Runs programs as child processes for the benchmark and takes their cost
// from the kernel: wall time around the process, user+system CPU time and
// peak resident memory from wait4()'s rusage.
#ifndef DRAVIK_BENCH_CHILD_PROCESS_H_
#define DRAVIK_BENCH_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct Measurement {
  double wallMs = 0;  // from just before fork() to the end of wait4()
  double cpuMs = 0;   // user + system time of the child
  long maxRssKib = 0;
  int exitStatus = -1;  // -1 when the child did not exit normally
  std::string output;   // everything it wrote to standard output
};

// Runs `argv` (argv[0] is the program's path) in `directory` with standard
// input from /dev/null, standard output read into the measurement and
// standard error discarded. A child still running after `ceilingSeconds` is
// killed. Throws std::runtime_error when the child cannot be started.
Measurement runMeasured(const std::vector<std::string>& argv,
                        const std::string& directory, int ceilingSeconds);

// A long-running child, such as the simulated PLC, stopped with SIGTERM by
// the destructor.
class Server {
 public:
  // Starts `argv` and returns once the child has written its first line to
  // standard output, which `readyLine` then holds (without the line end).
  // Throws std::runtime_error when it ends or stays silent for 30 s.
  explicit Server(const std::vector<std::string>& argv);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& readyLine() const { return readyLine_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string readyLine_;
};

}  // namespace bench

#endif  // DRAVIK_BENCH_CHILD_PROCESS_H_
