#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bench {
namespace {

double nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 +
         static_cast<double>(now.tv_nsec) / 1e6;
}

double toMs(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 +
         static_cast<double>(time.tv_usec) / 1e3;
}

std::vector<char*> cArguments(const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  return arguments;
}

// Forks a child that runs `argv` in `directory` (unless empty) with its
// standard output on a new pipe, whose reading end is returned in `output`.
// Everything the child needs is prepared before fork(): after it, only
// async-signal-safe calls happen in the child.
pid_t startChild(const std::vector<std::string>& argv,
                 const std::string& directory, int& output) {
  std::vector<char*> arguments = cArguments(argv);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
        dup2(pipeEnds[1], STDOUT_FILENO) < 0 ||
        dup2(nothing, STDERR_FILENO) < 0 ||
        (!directory.empty() && chdir(directory.c_str()) != 0)) {
      _exit(127);
    }
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  output = pipeEnds[0];
  return pid;
}

}  // namespace

Measurement runMeasured(const std::vector<std::string>& argv,
                        const std::string& directory, int ceilingSeconds) {
  Measurement measurement;
  double start = nowMs();
  int output = -1;
  pid_t pid = startChild(argv, directory, output);
  double deadline = start + ceilingSeconds * 1e3;
  char buffer[16384];
  bool killed = false;
  for (;;) {
    pollfd wait{output, POLLIN, 0};
    int left = static_cast<int>(deadline - nowMs());
    int ready = left > 0 ? poll(&wait, 1, left) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    ssize_t got = read(output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    measurement.output.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  measurement.wallMs = nowMs() - start;
  close(output);
  measurement.cpuMs = toMs(usage.ru_utime) + toMs(usage.ru_stime);
  measurement.maxRssKib = usage.ru_maxrss;
  if (!killed && WIFEXITED(status)) {
    measurement.exitStatus = WEXITSTATUS(status);
  }
  return measurement;
}

Server::Server(const std::vector<std::string>& argv) {
  pid_ = startChild(argv, std::string(), output_);
  double deadline = nowMs() + 30e3;
  char c = 0;
  for (;;) {
    pollfd wait{output_, POLLIN, 0};
    int left = static_cast<int>(deadline - nowMs());
    int ready = left > 0 ? poll(&wait, 1, left) : 0;
    if (ready < 0 && errno == EINTR) continue;
    ssize_t got = ready > 0 ? read(output_, &c, 1) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      close(output_);
      throw std::runtime_error(argv[0] + " did not start");
    }
    if (c == '\n') break;
    readyLine_.push_back(c);
  }
}

Server::~Server() {
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  close(output_);
}

}  // namespace bench
