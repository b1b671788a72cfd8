// Sockets on 127.0.0.1 for tests that stand in for a PLC or between the
// sensor and one: addresses, a listener on a port the system picks, and a
// port where nothing listens; the tools' own (tools/net/loopback.h) in the
// tests' terms. POSIX only.
#ifndef DRAVIK_TESTING_LOOPBACK_H_
#define DRAVIK_TESTING_LOOPBACK_H_

#include <netinet/in.h>

namespace dravik {

// 127.0.0.1 at `port`.
sockaddr_in loopbackAddress(int port);

// A socket listening on 127.0.0.1 at a port the system picks, which goes
// to `port`; -1 (and `port` untouched) when it cannot be made. The caller
// closes it.
int listenOnLoopback(int backlog, int& port);

// A port on 127.0.0.1 that is free right now (nothing listens there), for a
// test that needs a port before it starts a server or one where nothing
// answers. 0 when none can be found.
int freeLoopbackPort();

}  // namespace dravik

#endif  // DRAVIK_TESTING_LOOPBACK_H_
