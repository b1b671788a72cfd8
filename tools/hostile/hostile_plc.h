// A misbehaving S7 PLC on the loopback address: serves one connection at a
// time and misbehaves at the step its options name.
#ifndef DRAVIK_TOOLS_HOSTILE_HOSTILE_PLC_H_
#define DRAVIK_TOOLS_HOSTILE_HOSTILE_PLC_H_

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "hostile_options.h"
#include "telegrams.h"

namespace hostile {

class HostilePlc {
 public:
  using Clock = std::chrono::steady_clock;

  // `stop` is set by a signal handler; the PLC ends soon after it is set.
  HostilePlc(const HostileOptions& options, const volatile sig_atomic_t& stop);
  ~HostilePlc();
  HostilePlc(const HostilePlc&) = delete;
  HostilePlc& operator=(const HostilePlc&) = delete;

  // Listens on 127.0.0.1 at the options' port (0: a free one).
  bool listen(std::string& error);
  int port() const { return port_; }

  // Serves connections one after the other until `deadline` or the stop
  // signal.
  void serve(Clock::time_point deadline);

 private:
  // Per connection.
  struct Conversation {
    int fd = -1;
    size_t nextNumber = 0;  // position in the block list of the next slice
    int listType = 0;       // the block type of the list of a type underway
    int infoRequests = 0;
    Bytes lastAnswer;  // the last answer sent, for a stale one
  };

  void converse(Conversation& conversation);
  // Fills the listen backlog with connections of its own, which it never
  // accepts, so that further connection attempts are never answered.
  void fillBacklog();
  // The answer to `request` with the content actions applied; false when
  // the conversation must end after the action.
  bool act(Conversation& conversation, const Request& request);
  Bytes answer(Conversation& conversation, const Request& request,
               bool misbehave);
  Bytes refusal(const Request& request);
  // A well-formed answer of another function than the request's.
  Bytes otherFunctionAnswer(const Request& request);
  // Up to one slice of the block numbers, from position `first` on.
  std::vector<int> sliceFrom(size_t first) const;
  int announcedCount() const;
  // Appends `text` and a line end to the log file, if there is one.
  void log(const std::string& text);
  // Waits `milliseconds`; false when the deadline or the stop signal comes
  // first.
  bool pause(int milliseconds);
  // Sends a whole answer and keeps it as the conversation's last.
  bool reply(Conversation& conversation, const Bytes& telegram);
  bool misbehavesAt(const Conversation& conversation,
                    const Request& request) const;

  // Socket helpers, all bounded by the deadline and the stop signal.
  bool waitFor(int fd, short events);
  bool readExact(int fd, size_t count, Bytes& bytes);
  bool readTelegram(int fd, Bytes& telegram);
  bool sendAll(int fd, const Bytes& bytes);
  void discardUntilClosed(int fd);
  void sendForever(int fd, const Bytes& chunk);

  HostileOptions options_;
  const volatile sig_atomic_t& stop_;
  Clock::time_point deadline_;
  int listener_ = -1;
  std::vector<int> fillers_;
  int port_ = 0;
};

}  // namespace hostile

#endif  // DRAVIK_TOOLS_HOSTILE_HOSTILE_PLC_H_
