#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tools/net/loopback.h"

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;
using net::millisecondsUntil;

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void failInChild(const char* what) {
  const char prefix[] = "child process: cannot ";
  ssize_t ignored = write(2, prefix, sizeof prefix - 1);
  ignored = write(2, what, std::strlen(what));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(127);
}

double milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 +
         static_cast<double>(time.tv_usec) / 1e3;
}

// A descriptor that becomes readable when `pid` ends, or -1 where the
// kernel has none (then waiting polls).
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

}  // namespace

std::string RunResult::howItEnded() const {
  if (timedOut) return "killed past its time limit";
  if (signal != 0) return "signal " + std::to_string(signal);
  return "exit status " + std::to_string(exitStatus);
}

ChildProcess::ChildProcess(const std::string& binary,
                           const std::vector<std::string>& args,
                           const ChildOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const char* directory = options.workingDirectory.empty()
                              ? nullptr
                              : options.workingDirectory.c_str();

  int errorFile = -1;
  if (!options.errorFile.empty()) {
    errorFile = open(options.errorFile.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errorFile < 0) {
      throw std::runtime_error("cannot make " + options.errorFile + ": " +
                               std::strerror(errno));
    }
  }
  int pipeEnds[2] = {-1, -1};
  if (options.output != ChildOutput::Closed &&
      pipe2(pipeEnds, O_CLOEXEC) != 0) {
    int error = errno;
    if (errorFile >= 0) close(errorFile);
    throw std::runtime_error("pipe: " + std::string(std::strerror(error)));
  }
  pid_t parent = getpid();
  started_ = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (errorFile >= 0) close(errorFile);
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
    int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0 || dup2(devNull, 0) < 0) failInChild("open /dev/null");
    if (errorFile >= 0) {
      if (dup2(errorFile, 2) < 0) failInChild("redirect standard error");
    } else if (options.discardErrors && dup2(devNull, 2) < 0) {
      failInChild("discard standard error");
    }
    if (options.output == ChildOutput::Closed) {
      close(1);
    } else if (dup2(pipeEnds[1], 1) < 0) {
      failInChild("redirect standard output");
    }
    if (devNull > 2) close(devNull);
    if (directory != nullptr && chdir(directory) != 0) {
      failInChild("enter the working directory");
    }
    execv(binary.c_str(), argv.data());
    failInChild("execute the program");
  }
  // Also here, so that a kill of the group cannot come before the child's
  // own setpgid.
  setpgid(pid, pid);
  pid_ = pid;
  pidfd_ = openPidfd(pid);
  if (errorFile >= 0) close(errorFile);
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  if (options.output == ChildOutput::Captured) {
    output_ = pipeEnds[0];
  } else if (pipeEnds[0] >= 0) {
    // Nobody reads: the reading end goes before the child writes.
    close(pipeEnds[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (output_ >= 0) close(output_);
  if (!waitStatus_) {
    killpg(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) close(pidfd_);
}

void ChildProcess::reap(int waitStatus, const rusage& usage) {
  waitStatus_ = waitStatus;
  cost_.wallMs =
      std::chrono::duration<double, std::milli>(Clock::now() - started_)
          .count();
  cost_.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
  cost_.maxRssKib = usage.ru_maxrss;
}

void ChildProcess::kill(int signal) {
  if (!waitStatus_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  Clock::time_point deadline = Clock::now() + limit;
  while (!waitStatus_) {
    int status = 0;
    rusage usage{};
    pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      reap(status, usage);
      break;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd ended{pidfd_, POLLIN, 0};
      poll(&ended, 1, millisecondsUntil(deadline));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return waitStatus_;
}

std::optional<std::string> ChildProcess::readLine(
    std::chrono::milliseconds limit, std::string* partial) {
  Clock::time_point deadline = Clock::now() + limit;
  std::string line;
  while (output_ >= 0) {
    pollfd readable{output_, POLLIN, 0};
    int ready = poll(&readable, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // One byte at a time: what follows the line stays in the pipe.
    char c = 0;
    ssize_t count = read(output_, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  if (partial != nullptr) *partial = line;
  return std::nullopt;
}

RunResult ChildProcess::finish(int timeLimitSeconds) {
  RunResult result;
  Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(timeLimitSeconds);
  char buffer[16384];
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
    status =
        waitForExit(std::chrono::milliseconds(millisecondsUntil(deadline)));
    result.timedOut = !status;
  }
  if (!status) {
    killpg(pid_, SIGKILL);
    status = waitForExit(std::chrono::seconds(30));
  }
  if (status && WIFEXITED(*status)) result.exitStatus = WEXITSTATUS(*status);
  if (status && WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
  result.wallMs = cost_.wallMs;
  result.cpuMs = cost_.cpuMs;
  result.maxRssKib = cost_.maxRssKib;
  return result;
}

RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const ChildOptions& options, int timeLimitSeconds) {
  return ChildProcess(binary, args, options).finish(timeLimitSeconds);
}

RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     const std::string& workingDirectory,
                     int timeLimitSeconds) {
  return runProgram(binary, args,
                    ChildOptions{.workingDirectory = workingDirectory},
                    timeLimitSeconds);
}

int runForkedTogether(int count, const std::function<bool(int)>& body) {
  // Each child blocks reading this pipe until the parent closes its writing
  // end, which happens once all children are forked.
  int start[2];
  if (pipe2(start, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe for the children");
  }
  std::vector<pid_t> children;
  bool forked = true;
  for (int i = 0; i < count; ++i) {
    pid_t pid = fork();
    if (pid < 0) {
      forked = false;
      break;
    }
    if (pid == 0) {
#ifdef __linux__
      prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
      close(start[1]);
      char byte;
      while (read(start[0], &byte, 1) < 0 && errno == EINTR) {
      }
      close(start[0]);
      bool ok = false;
      try {
        ok = body(i);
      } catch (...) {
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  int succeeded = 0;
  for (pid_t pid : children) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
  }
  if (!forked) throw std::runtime_error("cannot fork the children");
  return succeeded;
}

}  // namespace dravik
