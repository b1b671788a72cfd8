// A PLC whose every answer comes from a Conversation: the peer at the other
// end of the wire fuzzer's in-memory socket. It answers the n-th request
// with the n-th answer, across connections, and keeps what the fuzzer's
// checks need: the requests, and every byte a value may rightly be read
// from.
#ifndef DRAVIK_FUZZ_WIRE_SCRIPTED_PEER_H_
#define DRAVIK_FUZZ_WIRE_SCRIPTED_PEER_H_

#include <deque>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "fuzz/wire/in_memory_socket.h"

namespace dravik::wire {

class ScriptedPeer : public WirePeer {
 public:
  explicit ScriptedPeer(const Conversation& conversation)
      : conversation_(conversation) {}

  int connect() override;
  bool connectCompletes() override;
  int connectError() override;
  bool takeRequest(const void* bytes, size_t size) override;
  size_t queued() const override;
  bool closed() const override { return closed_; }
  size_t receive(void* buffer, size_t size) override;
  void disconnect() override;

  // Every telegram the client sent, in order.
  const std::vector<std::string>& requests() const { return requests_; }
  // How many answers of the conversation have been used.
  size_t answersUsed() const { return next_; }
  // The bytes the peer sent, both as on the wire and as the PDUs its data
  // units carry: a value the client took from an answer is found here.
  const std::string& sentBytes() const { return sentBytes_; }

 private:
  struct Segment {
    std::string bytes;
    size_t piece = 0;  // the most one receive call takes (0: all)
  };

  void send(std::string bytes, size_t piece);

  const Conversation& conversation_;
  size_t connections_ = 0;
  size_t next_ = 0;
  std::deque<Segment> queue_;
  bool closed_ = false;
  std::vector<std::string> requests_;
  std::string sentBytes_;
};

}  // namespace dravik::wire

#endif  // DRAVIK_FUZZ_WIRE_SCRIPTED_PEER_H_
