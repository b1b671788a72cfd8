// dravik-wire-recorder: records a sensor run's conversation with a PLC, as
// a relay on the loopback address, in the form the wire fuzzer replays.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "recorder_options.h"
#include "wire_recorder.h"

namespace {

int stopWrite = -1;

// A stop signal turns the relay's stop descriptor readable.
void requestStop(int) {
  char byte = 0;
  ssize_t ignored = write(stopWrite, &byte, 1);
  (void)ignored;
}

// The conversation as the sensor was started, with its answers.
dravik::wire::Conversation conversationOf(
    const wire_recorder::RecorderOptions& options,
    std::vector<dravik::wire::Answer> answers) {
  dravik::wire::Conversation conversation;
  conversation.logo = (options.run & 0x01) != 0;
  conversation.style = (options.run >> 1) & 0x03;
  conversation.traced = (options.run & 0x08) != 0;
  conversation.noCheck = (options.run & 0x10) != 0;
  conversation.firstConnect =
      static_cast<dravik::wire::ConnectOutcome>((options.run >> 5) & 0x03);
  conversation.blockType = options.blockType;
  conversation.answers = std::move(answers);
  return conversation;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  wire_recorder::RecorderOptions options;
  std::string error;
  if (!wire_recorder::parseRecorderOptions(args, options, error)) {
    std::fprintf(
        stderr,
        "dravik-wire-recorder: %s\nTry 'dravik-wire-recorder --help'.\n",
        error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(wire_recorder::recorderUsage().c_str(), stdout);
    return 0;
  }

  int stopPipe[2];
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("dravik-wire-recorder: pipe");
    return 1;
  }
  stopWrite = stopPipe[1];
  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &stop, nullptr);
  }
  // A side that goes away must not end the recorder.
  ::signal(SIGPIPE, SIG_IGN);

  auto deadline = wire_recorder::Relay::Clock::now() +
                  std::chrono::seconds(options.timeLimitSeconds);
  wire_recorder::Relay relay(options.peerPort, (options.run & 0x01) != 0,
                             stopPipe[0]);
  if (!relay.listen(options.port, error)) {
    std::fprintf(stderr, "dravik-wire-recorder: %s\n", error.c_str());
    return 1;
  }
  std::printf("dravik-wire-recorder ready on 127.0.0.1:%d\n", relay.port());
  std::fflush(stdout);
  relay.serve(deadline);
  if (wire_recorder::Relay::Clock::now() >= deadline) {
    std::fprintf(stderr, "dravik-wire-recorder: time limit of %d s reached\n",
                 options.timeLimitSeconds);
  }

  std::vector<dravik::wire::Answer> answers = relay.log().finish();
  size_t count = answers.size();
  if (!writeFile(options.out, dravik::wire::writeConversation(conversationOf(
                                  options, std::move(answers))))) {
    std::fprintf(stderr, "dravik-wire-recorder: cannot write '%s'\n",
                 options.out.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "dravik-wire-recorder: %zu answers over %d connection%s in %s\n",
               count, relay.connections(), relay.connections() == 1 ? "" : "s",
               options.out.c_str());
  if (size_t dropped = relay.log().droppedBytes(); dropped > 0) {
    std::fprintf(stderr,
                 "dravik-wire-recorder: %zu bytes of the PLC left out\n",
                 dropped);
  }
  return 0;
}
