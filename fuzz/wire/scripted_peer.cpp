#include "fuzz/wire/scripted_peer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dravik::wire {
namespace {

constexpr size_t kUnitHeaderSize = 7;

// The PDU bytes that well-formed data units in `bytes` carry, one after the
// other, as far as the units are whole.
std::string unitPayloads(const std::string& bytes) {
  std::string payloads;
  size_t pos = 0;
  while (bytes.size() - pos >= kUnitHeaderSize) {
    size_t length =
        (static_cast<size_t>(static_cast<uint8_t>(bytes[pos + 2])) << 8) |
        static_cast<uint8_t>(bytes[pos + 3]);
    if (length < kUnitHeaderSize || length > bytes.size() - pos) break;
    payloads.append(bytes, pos + kUnitHeaderSize, length - kUnitHeaderSize);
    pos += length;
  }
  return payloads;
}

}  // namespace

int ScriptedPeer::connect() {
  queue_.clear();
  closed_ = false;
  if (connections_++ > 0) return 0;
  return conversation_.firstConnect == ConnectOutcome::AtOnce ? 0 : EINPROGRESS;
}

bool ScriptedPeer::connectCompletes() {
  return connections_ > 1 ||
         conversation_.firstConnect != ConnectOutcome::Never;
}

int ScriptedPeer::connectError() {
  return connections_ == 1 &&
                 conversation_.firstConnect == ConnectOutcome::Refused
             ? ECONNREFUSED
             : 0;
}

bool ScriptedPeer::takeRequest(const void* bytes, size_t size) {
  if (closed_) return false;
  requests_.emplace_back(static_cast<const char*>(bytes), size);
  if (next_ >= conversation_.answers.size()) return true;
  const Answer& answer = conversation_.answers[next_++];
  switch (answer.kind) {
    case AnswerKind::Raw:
      send(answer.bytes, answer.piece);
      sentBytes_ += unitPayloads(answer.bytes);
      break;
    case AnswerKind::Pdu: {
      std::string framed =
          frameAnswer(answer, requestReference(requests_.back()));
      sentBytes_ += unitPayloads(framed);
      send(std::move(framed), answer.piece);
      break;
    }
    case AnswerKind::Close:
      send(answer.bytes, answer.piece);
      sentBytes_ += unitPayloads(answer.bytes);
      closed_ = true;
      break;
    case AnswerKind::Silence:
      break;
  }
  return true;
}

void ScriptedPeer::send(std::string bytes, size_t piece) {
  sentBytes_ += bytes;
  if (!bytes.empty()) queue_.push_back({std::move(bytes), piece});
}

size_t ScriptedPeer::queued() const {
  size_t total = 0;
  for (const Segment& segment : queue_) total += segment.bytes.size();
  return total;
}

size_t ScriptedPeer::receive(void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < size && !queue_.empty()) {
    Segment& segment = queue_.front();
    size_t take = std::min(size - got, segment.bytes.size());
    bool limited = segment.piece > 0;
    if (limited) take = std::min(take, segment.piece);
    std::memcpy(out + got, segment.bytes.data(), take);
    got += take;
    segment.bytes.erase(0, take);
    if (segment.bytes.empty()) queue_.pop_front();
    // A limited piece ends the call: the rest comes with the next one.
    if (limited) break;
  }
  return got;
}

void ScriptedPeer::disconnect() {
  queue_.clear();
  closed_ = false;
}

}  // namespace dravik::wire
