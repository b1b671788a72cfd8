// The relay of dravik-wire-recorder and what it keeps of the conversation.
#ifndef DRAVIK_TOOLS_WIRE_RECORDER_WIRE_RECORDER_H_
#define DRAVIK_TOOLS_WIRE_RECORDER_WIRE_RECORDER_H_

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/conversation.h"

namespace wire_recorder {

// The most bytes of one answer that are kept; the conversation form has
// two bytes for the length.
inline constexpr size_t kMaxAnswerBytes = 0xFFFF;

// The answers to the sensor's requests, request by request, across its
// connections (numbered by the relay).
class AnswerLog {
 public:
  // A whole request telegram of the sensor on `connection`.
  void request(int connection, const std::string& telegram);
  // Bytes the PLC sent on `connection`.
  void peerBytes(int connection, std::string_view bytes);
  // The PLC closed `connection`, reset it or could not be connected.
  void peerClosed(int connection);

  // Ends the open request and returns every answer.
  std::vector<dravik::wire::Answer> finish();

  // PLC bytes that are in no answer: past the cap, or on a connection that
  // had no open request once a later connection had one.
  size_t droppedBytes() const { return dropped_; }

 private:
  struct Link {
    bool requested = false;  // a request came on it
    bool closed = false;     // by the PLC
    std::string early;       // PLC bytes before its first request
  };
  struct Open {
    int connection = 0;
    std::string reference;
    std::string bytes;
    bool closed = false;
  };

  void keep(std::string& answer, std::string_view bytes);
  void close();

  std::map<int, Link> links_;
  std::optional<Open> open_;
  std::vector<dravik::wire::Answer> answers_;
  size_t dropped_ = 0;
};

// A loopback TCP relay between the sensor and the PLC that feeds an
// AnswerLog. Single-threaded: poll() and non-blocking sockets.
class Relay {
 public:
  using Clock = std::chrono::steady_clock;

  // `logo`: the sensor connects once, without a retry. `stopFd` turns
  // readable when the relay is to end (a signal came).
  Relay(int peerPort, bool logo, int stopFd);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool listen(int port, std::string& error);
  int port() const { return port_; }
  // Relays until the sensor is done, `deadline` passes or a stop comes.
  void serve(Clock::time_point deadline);

  AnswerLog& log() { return log_; }
  int connections() const { return accepted_; }

 private:
  struct Link {
    int id = 0;
    int client = -1;
    int peer = -1;
    bool connecting = false;  // the connect to the PLC is under way
    bool peerGone = false;    // closed, reset or never connected
    bool resetClient = false;
    std::string toPeer;
    std::string toClient;
    std::string partial;  // the sensor's bytes not yet a whole telegram
    int telegrams = 0;
  };

  void accept();
  void connectPeer(Link& link);
  void peerReadable(Link& link);
  void peerWritable(Link& link);
  void peerGone(Link& link, bool reset);
  // These return false when the link is over.
  bool clientReadable(Link& link);
  bool clientWritable(Link& link);
  bool settle(Link& link);
  void end(Link& link);
  bool sensorDone() const;

  int peerPort_;
  bool logo_;
  int stopFd_;
  int listener_ = -1;
  int port_ = 0;
  std::list<Link> links_;
  AnswerLog log_;
  int accepted_ = 0;
  int ended_ = 0;
  int lastTelegrams_ = 0;
};

}  // namespace wire_recorder

#endif  // DRAVIK_TOOLS_WIRE_RECORDER_WIRE_RECORDER_H_
