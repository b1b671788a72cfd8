#include "hostile_plc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "tools/net/loopback.h"

namespace hostile {
namespace {

// The longest single wait: a stop signal that comes just before a wait
// begins is seen within it.
constexpr int kLongestWaitMs = 60000;

int millisecondsUntil(HostilePlc::Clock::time_point deadline) {
  return net::millisecondsUntil(deadline, kLongestWaitMs);
}

// Load sizes a broken PLC might send: -1, the largest and the smallest
// 32-bit number, and 0, one after the other.
constexpr std::array<uint32_t, 4> kNonsenseSizes = {0xFFFFFFFFu, 0x7FFFFFFFu,
                                                    0x80000000u, 0u};

// Puts the values `choice` names into `record`, keeping the others.
void takeChoice(const block_info::BlockInfoChoice& choice,
                BlockRecord& record) {
  auto take = [](auto& field, const std::optional<int>& value) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (value) field = static_cast<Field>(*value);
  };
  take(record.checksum, choice.checksum);
  take(record.loadSize, choice.loadSize);
  take(record.mc7Size, choice.mc7Size);
  take(record.localData, choice.localData);
  take(record.sbbLength, choice.sbbLength);
  take(record.version, choice.version);
  take(record.flags, choice.flags);
  take(record.codeDate, choice.codeDate);
  take(record.interfaceDate, choice.interfaceDate);
  if (choice.language) record.language = static_cast<uint8_t>(*choice.language);
  if (choice.author) record.author = *choice.author;
  if (choice.family) record.family = *choice.family;
  if (choice.name) record.name = *choice.name;
}

// The log line of a request.
std::string logLine(const Request& request) {
  switch (request.step) {
    case Step::Connect:
      return "connect";
    case Step::Setup:
      return "setup";
    case Step::Clock:
      return "clock";
    case Step::List:
      return "list";
    case Step::ListOfType:
      return "list-of-type";
    case Step::Info:
      return "info " + std::to_string(request.blockNumber);
  }
  return "?";
}

}  // namespace

HostilePlc::HostilePlc(const HostileOptions& options,
                       const volatile sig_atomic_t& stop)
    : options_(options), stop_(stop) {}

HostilePlc::~HostilePlc() {
  for (int fd : fillers_) close(fd);
  if (listener_ >= 0) close(listener_);
}

bool HostilePlc::listen(std::string& error) {
  listener_ = net::listenOnLoopback(options_.port, 4,
                                    net::Blocking::NonBlocking, port_, error);
  if (listener_ < 0) return false;
  if (options_.at == Step::Connect && options_.action == Action::Stall) {
    fillBacklog();
  }
  return true;
}

void HostilePlc::serve(Clock::time_point deadline) {
  deadline_ = deadline;
  if (!fillers_.empty()) {
    // Nothing to serve: wait for the end.
    int never[2];
    if (pipe(never) == 0) {
      waitFor(never[0], POLLIN);
      close(never[0]);
      close(never[1]);
    }
    return;
  }
  while (waitFor(listener_, POLLIN)) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Conversation conversation;
    conversation.fd = fd;
    converse(conversation);
    close(fd);
  }
}

void HostilePlc::fillBacklog() {
  // A backlog of 0 holds one connection; more attempts make sure the queue
  // is full.
  ::listen(listener_, 0);
  sockaddr_in address = net::loopbackAddress(port_);
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
}

void HostilePlc::converse(Conversation& conversation) {
  Bytes telegram;
  while (readTelegram(conversation.fd, telegram)) {
    std::optional<Request> request = readRequest(telegram);
    // Requests it does not know go unanswered, as on a busy PLC.
    if (!request) continue;
    log(logLine(*request));
    if (request->step == Step::Info) ++conversation.infoRequests;
    if (!act(conversation, *request)) break;
  }
  log("closed");
}

bool HostilePlc::misbehavesAt(const Conversation& conversation,
                              const Request& request) const {
  if (options_.action == Action::Answer || request.step != options_.at) {
    return false;
  }
  return request.step != Step::Info || options_.atIndex == 0 ||
         conversation.infoRequests == options_.atIndex;
}

bool HostilePlc::act(Conversation& conversation, const Request& request) {
  int fd = conversation.fd;
  bool misbehave = misbehavesAt(conversation, request);
  Action action = misbehave ? options_.action : Action::Answer;
  // Answers that belong to no request are made of the S7 answers after the
  // set-up; before them these actions answer well.
  bool beforeTheSetupEnds =
      request.step == Step::Connect || request.step == Step::Setup;
  if (beforeTheSetupEnds &&
      (action == Action::Stale || action == Action::WrongReference ||
       action == Action::WrongFunction)) {
    action = Action::Answer;
    misbehave = false;
  }
  switch (action) {
    case Action::Mute:
      discardUntilClosed(fd);
      return false;
    case Action::Hangup:
      return false;
    case Action::Half:
      sendAll(fd, firstHalf(answer(conversation, request, false)));
      return false;
    case Action::Truncate:
      sendAll(fd, firstHalf(answer(conversation, request, false)));
      discardUntilClosed(fd);
      return false;
    case Action::Garbage:
      sendAll(fd, garbage());
      discardUntilClosed(fd);
      return false;
    case Action::Refuse:
      return reply(conversation, refusal(request));
    case Action::Flood:
      sendForever(fd, Bytes(65536, '\xFF'));
      return false;
    case Action::Fragments:
      sendForever(fd, emptyFragment());
      return false;
    case Action::Stale:
      // The answer sent last, which belongs to the request before, complete
      // and with that request's PDU reference; then the answer.
      if (!conversation.lastAnswer.empty() &&
          !sendAll(fd, conversation.lastAnswer)) {
        return false;
      }
      return reply(conversation, answer(conversation, request, false));
    case Action::WrongReference: {
      Request other = request;
      other.reference = otherReference(request.reference);
      return reply(conversation, answer(conversation, other, false));
    }
    case Action::WrongFunction:
      return reply(conversation, otherFunctionAnswer(request));
    case Action::Headless:
      // Only the block answers end inside their parameters; the others are
      // answered well.
      if (request.step == Step::List || request.step == Step::ListOfType ||
          request.step == Step::Info) {
        return reply(conversation,
                     headless(answer(conversation, request, false)));
      }
      return reply(conversation, answer(conversation, request, false));
    case Action::Slow:
      if (!pause(options_.delayMs)) return false;
      return reply(conversation, answer(conversation, request, false));
    case Action::Units:
      // The well-formed answer in several data units; a connection confirm
      // is no data unit and goes whole.
      return reply(conversation, dataUnits(answer(conversation, request, false),
                                           options_.units));
    default:
      // The answer carries the misbehaviour itself.
      return reply(conversation, answer(conversation, request, misbehave));
  }
}

void HostilePlc::log(const std::string& text) {
  if (options_.logPath.empty()) return;
  // Opened for each line and closed at once, so that a reader sees every
  // line as soon as the request has come.
  std::FILE* log = std::fopen(options_.logPath.c_str(), "ab");
  if (log == nullptr) return;
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

bool HostilePlc::pause(int milliseconds) {
  auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (stop_) return false;
    if (Clock::now() >= until) return true;
    if (Clock::now() >= deadline_) return false;
    // At least 1 ms: what is left may be less than a millisecond.
    int left = std::min(millisecondsUntil(until), millisecondsUntil(deadline_));
    poll(nullptr, 0, std::max(left, 1));
  }
}

bool HostilePlc::reply(Conversation& conversation, const Bytes& telegram) {
  conversation.lastAnswer = telegram;
  return sendAll(conversation.fd, telegram);
}

std::vector<int> HostilePlc::sliceFrom(size_t first) const {
  const std::vector<int>& blocks = options_.blocks;
  first = std::min(first, blocks.size());
  size_t end =
      std::min(first + static_cast<size_t>(options_.slice), blocks.size());
  return std::vector<int>(blocks.begin() + static_cast<long>(first),
                          blocks.begin() + static_cast<long>(end));
}

int HostilePlc::announcedCount() const {
  return options_.announced.value_or(static_cast<int>(options_.blocks.size()));
}

Bytes HostilePlc::otherFunctionAnswer(const Request& request) {
  // The list of all blocks is answered with the first slice of the list of
  // the type, every other request with the list of all blocks.
  if (request.step == Step::List) {
    std::vector<int> numbers = sliceFrom(0);
    return listOfTypeAnswer(request, options_.blockType, numbers,
                            numbers.size() == options_.blocks.size(), 0);
  }
  return listAllAnswer(request, options_.blockType, announcedCount(), 0);
}

Bytes HostilePlc::answer(Conversation& conversation, const Request& request,
                         bool misbehave) {
  Action action = misbehave ? options_.action : Action::Answer;
  switch (request.step) {
    case Step::Connect:
      return connectionConfirm(request);
    case Step::Setup:
      return setupAnswer(request, options_.pduLength, 0);
    case Step::Clock:
      return clockAnswer(request, 0);
    case Step::List:
      return listAllAnswer(request, options_.blockType, announcedCount(), 0,
                           action == Action::Short);
    case Step::ListOfType: {
      // Follow-up slices name no type: they continue the list asked for.
      if (request.firstSlice) {
        conversation.nextNumber = 0;
        conversation.listType = request.blockType;
      }
      int type = options_.blockType;
      if (action == Action::EmptySlices) {
        return listOfTypeAnswer(request, type, {}, false, 0);
      }
      std::vector<int> numbers = conversation.listType == type
                                     ? sliceFrom(conversation.nextNumber)
                                     : std::vector<int>();
      conversation.nextNumber += numbers.size();
      if (numbers.empty()) {
        // After the last numbers: the empty slice that ends the list.
        if (action == Action::EmptyLast && !request.firstSlice &&
            conversation.listType == type) {
          return listOfTypeAnswer(request, type, {}, true, 0);
        }
        // No block of the type, or none further: refused the way Snap7's
        // own server refuses a type it holds none of.
        return listOfTypeAnswer(request, conversation.listType, {}, true,
                                kNoBlockAvailable);
      }
      std::optional<int> claimed;
      if (action == Action::Overlong) {
        claimed = 2 * static_cast<int>(numbers.size());
      }
      bool last = conversation.nextNumber >= options_.blocks.size() &&
                  action != Action::EmptyLast;
      return listOfTypeAnswer(request, type, numbers, last, 0, claimed);
    }
    case Step::Info: {
      // A block of another type is refused like one the PLC does not hold.
      if (request.blockType != options_.blockType) return refusal(request);
      BlockRecord record;
      record.loadSize = static_cast<uint32_t>(
          options_.loadSize.value_or(100 + request.blockNumber));
      record.mc7Size = static_cast<uint16_t>(request.blockNumber);
      auto chosen =
          options_.info.find({request.blockType, request.blockNumber});
      if (chosen != options_.info.end()) takeChoice(chosen->second, record);
      // The misbehaviours spoil the record, chosen values or not.
      if (action == Action::Nonsense) {
        record.loadSize =
            kNonsenseSizes[static_cast<size_t>(conversation.infoRequests - 1) %
                           kNonsenseSizes.size()];
        record.codeDate = 0xFFFF;
        record.interfaceDate = 0xFFFF;
        record.mc7Size = 0xFFFF;
      }
      if (action == Action::Short) record.cut = true;
      // Neither success nor an error: 0x00 is no return code S7 knows.
      if (action == Action::NoReturnCode) record.returnCode = 0x00;
      return blockInfoAnswer(request, record, 0);
    }
  }
  return Bytes();
}

Bytes HostilePlc::refusal(const Request& request) {
  const auto error = static_cast<uint16_t>(options_.refusalError);
  switch (request.step) {
    case Step::Connect:
      return disconnectRequest(request);
    case Step::Setup:
      return setupAnswer(request, options_.pduLength, kFunctionNotAvailable);
    case Step::Clock:
      return clockAnswer(request, error);
    case Step::List:
      return listAllAnswer(request, options_.blockType, 0, error);
    case Step::ListOfType:
      return listOfTypeAnswer(request, options_.blockType, {}, true, error);
    case Step::Info:
      return blockInfoAnswer(request, BlockRecord{}, error);
  }
  return Bytes();
}

bool HostilePlc::waitFor(int fd, short events) {
  for (;;) {
    if (stop_) return false;
    int left = millisecondsUntil(deadline_);
    if (left <= 0) return false;
    pollfd ready{fd, events, 0};
    int count = poll(&ready, 1, left);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count > 0) return true;
  }
}

bool HostilePlc::readExact(int fd, size_t count, Bytes& bytes) {
  bytes.clear();
  char buffer[4096];
  while (bytes.size() < count) {
    if (!waitFor(fd, POLLIN)) return false;
    ssize_t got =
        recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool HostilePlc::readTelegram(int fd, Bytes& telegram) {
  Bytes header;
  if (!readExact(fd, 4, header) || header[0] != 0x03) return false;
  int length = tpktLength(header);
  if (length < 7) return false;
  Bytes rest;
  if (!readExact(fd, static_cast<size_t>(length) - 4, rest)) return false;
  telegram = header + rest;
  return true;
}

bool HostilePlc::sendAll(int fd, const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (!waitFor(fd, POLLOUT)) return false;
    ssize_t count =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

void HostilePlc::discardUntilClosed(int fd) {
  char buffer[4096];
  while (waitFor(fd, POLLIN)) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
  }
}

void HostilePlc::sendForever(int fd, const Bytes& chunk) {
  while (sendAll(fd, chunk)) {
  }
}

}  // namespace hostile
