// Sockets on 127.0.0.1 for the tools and the test support: the address, a
// listener, a port that is free right now, and how long a poll() may wait
// for a deadline. POSIX only; the sensor does not use them.
#ifndef DRAVIK_TOOLS_NET_LOOPBACK_H_
#define DRAVIK_TOOLS_NET_LOOPBACK_H_

#include <netinet/in.h>

#include <chrono>
#include <limits>
#include <string>

namespace net {

// 127.0.0.1 at `port`.
sockaddr_in loopbackAddress(int port);

// Whether a listener's accept and the sockets it accepts may block.
enum class Blocking { Blocking, NonBlocking };

// A socket listening on 127.0.0.1 at `port` (0: a port the system picks)
// with `backlog`, close-on-exec and with SO_REUSEADDR; the port it listens
// on goes to `boundPort`. -1 when it cannot be made, with the reason in
// `error` ("socket: ..." or "cannot listen on 127.0.0.1:PORT: ..."), and
// `boundPort` untouched. The caller closes it.
int listenOnLoopback(int port, int backlog, Blocking blocking, int& boundPort,
                     std::string& error);

// A port on 127.0.0.1 that is free right now (nothing is bound to it): a
// socket bound to port 0, read and closed. Another process may take it
// before the caller does. 0 when the system gives none.
int freeLoopbackPort();

// Milliseconds from now until `deadline`, for poll() and the like: 0 once it
// has passed, never more than `most`.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline,
                      int most = std::numeric_limits<int>::max());

}  // namespace net

#endif  // DRAVIK_TOOLS_NET_LOOPBACK_H_
