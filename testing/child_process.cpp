#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void failInChild(const char* what) {
  const char prefix[] = "test process runner: cannot ";
  ssize_t ignored = write(2, prefix, sizeof prefix - 1);
  ignored = write(2, what, std::strlen(what));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(127);
}

int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

pid_t spawnChild(const std::string& binary,
                 const std::vector<std::string>& args,
                 const std::string& workingDirectory, int& output) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::runtime_error("fork: " + std::string(std::strerror(error)));
  }
  if (pid == 0) {
    setpgid(0, 0);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
#endif
    (void)parent;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM}) {
      ::signal(signal, SIG_DFL);
    }
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull < 0 || dup2(devNull, 0) < 0) failInChild("open /dev/null");
    if (dup2(pipeEnds[1], 1) < 0) failInChild("redirect standard output");
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
      failInChild("enter the working directory");
    }
    execv(binary.c_str(), argv.data());
    failInChild("execute the program");
  }
  // Also here, so that a kill of the group cannot come before the child's
  // own setpgid.
  setpgid(pid, pid);
  close(pipeEnds[1]);
  output = pipeEnds[0];
  return pid;
}

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RunningProgram::RunningProgram(const std::string& binary,
                               const std::vector<std::string>& args,
                               const std::string& workingDirectory) {
  pid_ = spawnChild(binary, args, workingDirectory, output_);
}

RunningProgram::~RunningProgram() {
  if (output_ >= 0) close(output_);
  if (!reaped_) {
    killpg(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

RunResult RunningProgram::finish(int timeLimitSeconds) {
  RunResult result;
  Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(timeLimitSeconds);
  char buffer[4096];
  while (output_ >= 0) {
    pollfd readable{output_, POLLIN, 0};
    int ready = poll(&readable, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.timedOut = true;
      break;
    }
    ssize_t count = read(output_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    result.output.append(buffer, static_cast<size_t>(count));
  }
  if (output_ >= 0) {
    close(output_);
    output_ = -1;
  }

  std::optional<int> status;
  if (!result.timedOut) {
    status = waitForChild(
        pid_, std::chrono::milliseconds(millisecondsUntil(deadline)));
    result.timedOut = !status;
  }
  if (!status) {
    killpg(pid_, SIGKILL);
    status = waitForChild(pid_, std::chrono::seconds(30));
  }
  reaped_ = status.has_value();
  if (status && WIFEXITED(*status)) result.exitStatus = WEXITSTATUS(*status);
  if (status && WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
  return result;
}

RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const std::string& workingDirectory,
                     int timeLimitSeconds) {
  return RunningProgram(binary, args, workingDirectory)
      .finish(timeLimitSeconds);
}

}  // namespace dravik
