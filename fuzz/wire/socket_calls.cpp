// Snap7's socket calls in the wire fuzzer's build: one stream socket whose
// other end is the installed WirePeer. Every call returns at once: a wait
// that would block ends as a timeout would.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#define DRAVIK_WIRE_IMPLEMENTATION
#include "fuzz/wire/in_memory_socket.h"
#include "fuzz/wire/socket_calls.h"

namespace dravik::wire {
namespace {

// Below FD_SETSIZE, and far above what a fuzz run holds open.
constexpr int kSocket = 900;

enum class State { Closed, Open, Connecting, Connected, Failed };

struct Wire {
  WirePeer* peer = nullptr;
  State state = State::Closed;
  int connectError = 0;
};

Wire& wire() {
  static Wire instance;
  return instance;
}

int fail(int error) {
  errno = error;
  return -1;
}

bool ours(int fd) { return fd == kSocket && wire().state != State::Closed; }

void fillAddress(sockaddr* address, socklen_t* length, uint16_t port) {
  if (address == nullptr || length == nullptr) return;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::memcpy(address, &in, std::min<size_t>(*length, sizeof(in)));
  *length = sizeof(in);
}

}  // namespace

void setWirePeer(WirePeer* peer) {
  wire() = Wire{};
  wire().peer = peer;
}

}  // namespace dravik::wire

using dravik::wire::fail;
using dravik::wire::kSocket;
using dravik::wire::ours;
using dravik::wire::State;
using dravik::wire::wire;
using dravik::wire::WirePeer;

extern "C" {

int dravik_wire_socket(int domain, int type, int /*protocol*/) {
  // Only a TCP socket: no raw socket for Snap7's ping, no second socket.
  if (domain != AF_INET || type != SOCK_STREAM || wire().peer == nullptr) {
    return fail(EACCES);
  }
  if (wire().state != State::Closed) return fail(EMFILE);
  wire().state = State::Open;
  return kSocket;
}

int dravik_wire_connect(int fd, const sockaddr* /*address*/,
                        socklen_t /*length*/) {
  if (!ours(fd)) return fail(EBADF);
  if (wire().state != State::Open) return fail(EISCONN);
  int result = wire().peer->connect();
  if (result == 0) {
    wire().state = State::Connected;
    return 0;
  }
  if (result == EINPROGRESS) {
    wire().state = State::Connecting;
    return fail(EINPROGRESS);
  }
  wire().state = State::Failed;
  return fail(result);
}

int dravik_wire_fcntl(int fd, int /*command*/, long /*argument*/) {
  return ours(fd) ? 0 : fail(EBADF);
}

int dravik_wire_ioctl(int fd, unsigned long request, void* argument) {
  if (!ours(fd)) return fail(EBADF);
  if (request != FIONREAD) return fail(EINVAL);
  size_t queued = wire().state == State::Connected ? wire().peer->queued() : 0;
  *static_cast<unsigned long*>(argument) = queued;
  return 0;
}

int dravik_wire_select(int /*count*/, fd_set* readable, fd_set* writable,
                       fd_set* failed, timeval* /*timeout*/) {
  int ready = 0;
  auto mark = [&](fd_set* set, bool isReady) {
    if (set == nullptr || !FD_ISSET(kSocket, set)) return;
    if (isReady && ours(kSocket)) {
      ++ready;
    } else {
      FD_CLR(kSocket, set);
    }
  };
  bool connected = wire().state == State::Connected;
  bool connecting = wire().state == State::Connecting;
  WirePeer* peer = wire().peer;
  if (connecting && peer->connectCompletes()) {
    wire().connectError = peer->connectError();
    wire().state = wire().connectError == 0 ? State::Connected : State::Failed;
    connecting = false;
    connected = wire().state == State::Connected;
    // A refused handshake shows as both readable and writable.
    mark(readable, true);
    mark(writable, true);
  } else {
    mark(readable, connected && (peer->queued() > 0 || peer->closed()));
    mark(writable, connected);
  }
  mark(failed, false);
  return ready;
}

ssize_t dravik_wire_recv(int fd, void* buffer, size_t length, int /*flags*/) {
  if (!ours(fd)) return fail(EBADF);
  if (wire().state != State::Connected) return fail(ENOTCONN);
  size_t got = wire().peer->receive(buffer, length);
  // What this call did not fill holds the marker, never older bytes.
  std::memset(static_cast<char*>(buffer) + got, DRAVIK_WIRE_MARKER,
              length - got);
  if (got > 0) return static_cast<ssize_t>(got);
  if (wire().peer->closed()) return 0;
  return fail(EAGAIN);
}

ssize_t dravik_wire_send(int fd, const void* buffer, size_t length,
                         int /*flags*/) {
  if (!ours(fd)) return fail(EBADF);
  if (wire().state != State::Connected) return fail(ENOTCONN);
  if (!wire().peer->takeRequest(buffer, length)) return fail(EPIPE);
  return static_cast<ssize_t>(length);
}

int dravik_wire_getsockopt(int fd, int level, int name, void* value,
                           socklen_t* length) {
  if (!ours(fd)) return fail(EBADF);
  if (level != SOL_SOCKET || name != SO_ERROR || *length < sizeof(int)) {
    return fail(ENOPROTOOPT);
  }
  *static_cast<int*>(value) = wire().connectError;
  *length = sizeof(int);
  return 0;
}

int dravik_wire_setsockopt(int fd, int, int, const void*, socklen_t) {
  return ours(fd) ? 0 : fail(EBADF);
}

int dravik_wire_getsockname(int fd, sockaddr* address, socklen_t* length) {
  if (!ours(fd)) return fail(EBADF);
  dravik::wire::fillAddress(address, length, 49152);
  return 0;
}

int dravik_wire_getpeername(int fd, sockaddr* address, socklen_t* length) {
  if (!ours(fd)) return fail(EBADF);
  if (wire().state != State::Connected) return fail(ENOTCONN);
  dravik::wire::fillAddress(address, length, 102);
  return 0;
}

int dravik_wire_shutdown(int fd, int /*how*/) {
  if (!ours(fd)) return fail(EBADF);
  return wire().state == State::Connected ? 0 : fail(ENOTCONN);
}

int dravik_wire_close(int fd) {
  if (!ours(fd)) return fail(EBADF);
  if (wire().peer != nullptr) wire().peer->disconnect();
  wire().state = State::Closed;
  wire().connectError = 0;
  return 0;
}

// The fuzz build's Snap7 serves no one.
int dravik_wire_bind(int, const sockaddr*, socklen_t) { return fail(EACCES); }
int dravik_wire_listen(int, int) { return fail(EACCES); }
int dravik_wire_accept(int, sockaddr*, socklen_t*) { return fail(EACCES); }

}  // extern "C"
