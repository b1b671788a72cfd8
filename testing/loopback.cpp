#include "testing/loopback.h"

#include <string>

#include "tools/net/loopback.h"

namespace dravik {

sockaddr_in loopbackAddress(int port) { return net::loopbackAddress(port); }

int listenOnLoopback(int backlog, int& port) {
  std::string error;
  return net::listenOnLoopback(0, backlog, net::Blocking::Blocking, port,
                               error);
}

int freeLoopbackPort() { return net::freeLoopbackPort(); }

}  // namespace dravik
