// dravik-hostile-plc: a misbehaving S7 PLC on the loopback address, for the
// sensor's reliability tests. It ends by itself after its time limit.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostile_options.h"
#include "hostile_plc.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  hostile::HostileOptions options;
  std::string error;
  if (!hostile::parseOptions(args, options, error)) {
    std::fprintf(stderr,
                 "dravik-hostile-plc: %s\nTry 'dravik-hostile-plc --help'.\n",
                 error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(hostile::usage().c_str(), stdout);
    return 0;
  }

  // No SA_RESTART: a stop signal interrupts the wait it comes in.
  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &stop, nullptr);
  // A client that goes away must not end the PLC.
  ::signal(SIGPIPE, SIG_IGN);

  auto deadline = hostile::HostilePlc::Clock::now() +
                  std::chrono::seconds(options.timeLimitSeconds);
  hostile::HostilePlc plc(options, stopRequested);
  if (!plc.listen(error)) {
    std::fprintf(stderr, "dravik-hostile-plc: %s\n", error.c_str());
    return 1;
  }
  std::printf("dravik-hostile-plc ready on 127.0.0.1:%d\n", plc.port());
  std::fflush(stdout);
  plc.serve(deadline);
  if (!stopRequested) {
    std::fprintf(stderr, "dravik-hostile-plc: time limit of %d s reached\n",
                 options.timeLimitSeconds);
  }
  return 0;
}
