#include "wire_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/net/loopback.h"

namespace wire_recorder {
namespace {

using dravik::wire::Answer;
using dravik::wire::AnswerKind;

// Bytes held for a side that does not read before the relay stops reading
// from the other: enough for any telegram, bounded for a flooding PLC.
constexpr size_t kHeldBytes = 256 * 1024;
constexpr size_t kTpktHeaderSize = 4;

// The longest single wait: a stop that comes just before a wait begins is
// seen within it.
constexpr int kLongestWaitMs = 60000;

// Small telegrams go out at once, never held back for more.
void sendAtOnce(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Moves whole TPKT telegrams from the front of `partial` to `telegrams`.
void takeTelegrams(std::string& partial, std::vector<std::string>& telegrams) {
  while (partial.size() >= kTpktHeaderSize) {
    size_t length = (size_t{static_cast<uint8_t>(partial[2])} << 8) |
                    static_cast<uint8_t>(partial[3]);
    // A length that cannot be takes the header alone, so that the stream
    // moves on; the sensor never sends one.
    length = std::max(length, kTpktHeaderSize);
    if (partial.size() < length) return;
    telegrams.push_back(partial.substr(0, length));
    partial.erase(0, length);
  }
}

}  // namespace

void AnswerLog::keep(std::string& answer, std::string_view bytes) {
  size_t room = kMaxAnswerBytes - std::min(answer.size(), kMaxAnswerBytes);
  size_t take = std::min(room, bytes.size());
  answer.append(bytes.substr(0, take));
  dropped_ += bytes.size() - take;
}

void AnswerLog::close() {
  if (!open_) return;
  Answer answer;
  if (open_->closed) {
    answer.kind = AnswerKind::Close;
    answer.bytes = std::move(open_->bytes);
  } else if (open_->bytes.empty()) {
    answer.kind = AnswerKind::Silence;
  } else {
    answer = dravik::wire::answerFromWire(open_->bytes, open_->reference);
  }
  answers_.push_back(std::move(answer));
  open_.reset();
}

void AnswerLog::request(int connection, const std::string& telegram) {
  Link& link = links_[connection];
  // After the PLC closed, nothing it could answer: it never got this one.
  if (link.closed && link.requested) return;
  close();
  open_ = Open{connection, dravik::wire::requestReference(telegram),
               std::move(link.early), link.closed};
  link.early.clear();
  link.requested = true;
}

void AnswerLog::peerBytes(int connection, std::string_view bytes) {
  Link& link = links_[connection];
  if (open_ && open_->connection == connection && !open_->closed) {
    keep(open_->bytes, bytes);
  } else if (!link.requested) {
    keep(link.early, bytes);
  } else {
    dropped_ += bytes.size();
  }
}

void AnswerLog::peerClosed(int connection) {
  links_[connection].closed = true;
  if (open_ && open_->connection == connection) open_->closed = true;
}

std::vector<Answer> AnswerLog::finish() {
  close();
  return std::move(answers_);
}

Relay::Relay(int peerPort, bool logo, int stopFd)
    : peerPort_(peerPort), logo_(logo), stopFd_(stopFd) {}

Relay::~Relay() {
  for (Link& link : links_) end(link);
  if (listener_ >= 0) ::close(listener_);
}

bool Relay::listen(int port, std::string& error) {
  listener_ =
      net::listenOnLoopback(port, 8, net::Blocking::NonBlocking, port_, error);
  return listener_ >= 0;
}

void Relay::serve(Clock::time_point deadline) {
  std::vector<pollfd> fds;
  while (!sensorDone()) {
    fds.clear();
    fds.push_back({stopFd_, POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    for (const Link& link : links_) {
      short client = 0;
      if (link.toPeer.size() < kHeldBytes) client |= POLLIN;
      if (!link.toClient.empty()) client |= POLLOUT;
      short peer = 0;
      if (link.connecting) {
        peer = POLLOUT;
      } else {
        if (link.toClient.size() < kHeldBytes) peer |= POLLIN;
        if (!link.toPeer.empty()) peer |= POLLOUT;
      }
      fds.push_back({link.client, client, 0});
      // poll() passes over a negative descriptor.
      fds.push_back({link.peer, peer, 0});
    }
    int left = net::millisecondsUntil(deadline, kLongestWaitMs);
    if (left <= 0) return;
    int count = poll(fds.data(), fds.size(), left);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || fds[0].revents != 0) return;
    if (count == 0) continue;

    size_t index = 2;
    for (auto it = links_.begin(); it != links_.end(); index += 2) {
      Link& link = *it;
      short client = fds[index].revents;
      short peer = fds[index + 1].revents;
      bool alive = true;
      if (peer != 0 && link.connecting) {
        connectPeer(link);
      } else if (peer != 0 && link.peer >= 0) {
        if ((peer & (POLLIN | POLLHUP | POLLERR)) != 0) peerReadable(link);
        if ((peer & POLLOUT) != 0 && link.peer >= 0) peerWritable(link);
      }
      if ((client & (POLLIN | POLLHUP | POLLERR)) != 0) {
        alive = clientReadable(link);
      }
      if (alive && (client & POLLOUT) != 0) alive = clientWritable(link);
      if (alive) alive = settle(link);
      if (alive) {
        ++it;
      } else {
        end(link);
        it = links_.erase(it);
      }
    }
    if ((fds[1].revents & POLLIN) != 0) accept();
  }
}

void Relay::accept() {
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return;
    sendAtOnce(fd);
    Link& link = links_.emplace_back();
    link.id = ++accepted_;
    link.client = fd;
    link.peer = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (link.peer < 0) {
      peerGone(link, false);
      continue;
    }
    sendAtOnce(link.peer);
    sockaddr_in address = net::loopbackAddress(peerPort_);
    if (connect(link.peer, reinterpret_cast<sockaddr*>(&address),
                sizeof address) == 0) {
      continue;
    }
    if (errno == EINPROGRESS) {
      link.connecting = true;
    } else {
      peerGone(link, false);
    }
  }
}

void Relay::connectPeer(Link& link) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(link.peer, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
      error != 0) {
    peerGone(link, false);
    return;
  }
  link.connecting = false;
  // What the sensor sent meanwhile.
  if (!link.toPeer.empty()) peerWritable(link);
}

void Relay::peerGone(Link& link, bool reset) {
  if (link.peer >= 0) ::close(link.peer);
  link.peer = -1;
  link.connecting = false;
  link.peerGone = true;
  link.resetClient = reset;
  link.toPeer.clear();
  log_.peerClosed(link.id);
}

bool Relay::clientReadable(Link& link) {
  char buffer[65536];
  ssize_t count = recv(link.client, buffer, sizeof buffer, 0);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;
  std::string_view bytes(buffer, static_cast<size_t>(count));
  link.partial.append(bytes);
  std::vector<std::string> telegrams;
  takeTelegrams(link.partial, telegrams);
  // Each request is on record before the PLC can see its last byte.
  for (const std::string& telegram : telegrams) {
    log_.request(link.id, telegram);
    ++link.telegrams;
  }
  if (!link.peerGone) {
    link.toPeer.append(bytes);
    if (!link.connecting) peerWritable(link);
  }
  return true;
}

bool Relay::clientWritable(Link& link) {
  ssize_t count = send(link.client, link.toClient.data(), link.toClient.size(),
                       MSG_NOSIGNAL);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count < 0) return false;
  link.toClient.erase(0, static_cast<size_t>(count));
  return true;
}

void Relay::peerReadable(Link& link) {
  char buffer[65536];
  ssize_t count = recv(link.peer, buffer, sizeof buffer, 0);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) {
    peerGone(link, count < 0 && errno == ECONNRESET);
    return;
  }
  std::string_view bytes(buffer, static_cast<size_t>(count));
  log_.peerBytes(link.id, bytes);
  link.toClient.append(bytes);
}

void Relay::peerWritable(Link& link) {
  ssize_t count =
      send(link.peer, link.toPeer.data(), link.toPeer.size(), MSG_NOSIGNAL);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count < 0) {
    peerGone(link, errno == ECONNRESET);
    return;
  }
  link.toPeer.erase(0, static_cast<size_t>(count));
}

bool Relay::settle(Link& link) {
  // Flushes what the PLC sent, then, once the PLC is gone, closes the
  // sensor's side as the PLC did; after its first request, so that the
  // request gets its close answer.
  if (!link.toClient.empty() && !clientWritable(link)) return false;
  return !(link.peerGone && link.toClient.empty() && link.telegrams > 0);
}

void Relay::end(Link& link) {
  if (link.client >= 0) {
    if (link.resetClient) {
      linger reset{1, 0};
      setsockopt(link.client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(link.client);
    link.client = -1;
  }
  if (link.peer >= 0) ::close(link.peer);
  link.peer = -1;
  ++ended_;
  lastTelegrams_ = link.telegrams;
}

bool Relay::sensorDone() const {
  // The sensor was connected when it went past the connection request and
  // the set-up; it retries a failed connection once, and never on the
  // LOGO! route.
  return links_.empty() && ended_ > 0 &&
         (logo_ || ended_ >= 2 || lastTelegrams_ > 2);
}

}  // namespace wire_recorder
