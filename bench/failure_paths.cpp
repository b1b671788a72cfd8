#include "failure_paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace bench {
namespace {

// A loopback TCP socket on a free port. Listening, it takes connections and
// holds them without ever answering; not listening, it only keeps the port
// taken, so that a connection to it is refused.
class Peer {
 public:
  explicit Peer(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listening && listen(fd_, 16) != 0)) {
      throw std::runtime_error("cannot open a loopback socket");
    }
    port_ = ntohs(address.sin_port);
    if (listening) thread_ = std::thread([this] { holdConnections(); });
  }
  ~Peer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int connection : held_) close(connection);
    close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }

 private:
  void holdConnections() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) held_.push_back(connection);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
};

}  // namespace

std::vector<FailurePath> measureFailurePaths(const BenchOptions& options,
                                             const fs::path& work) {
  std::vector<FailurePath> paths;

  // Start-up: the run ends at the missing profile, before any PLC call. The
  // floor program without arguments is the start of a process linked the
  // same way that does nothing.
  fs::path startup = work / "installation-startup";
  fs::create_directories(startup);
  writeLines(startup / "Dravik.Style", {"Xml"});
  std::vector<Program> starts = {{"start-up to Error 1006",
                                  {options.sensor, "Missing.prf", "DB,"},
                                  startup.string(),
                                  sensorFailedWith("Error 1006")},
                                 {"start of the floor program (no arguments)",
                                  {options.floor},
                                  "",
                                  exitedWith(2)}};
  std::vector<Series> series =
      runSideBySide(starts, options.runs, options.minSeconds, true);
  paths.push_back({starts[0].name, "-", series[0]});
  paths.push_back({starts[1].name, "-", series[1]});

  struct Case {
    std::string name;
    bool listening;
  };
  for (const Case& c : {Case{"nothing listens on the port", false},
                        Case{"a peer accepts and never answers", true}}) {
    Peer peer(c.listening);
    fs::path installation =
        work / ("installation-" + std::to_string(paths.size()));
    writeInstallation(installation, peer.port(), 0);
    std::vector<Program> programs;
    for (const std::string& sensor : {options.sensor, options.stockSensor}) {
      programs.push_back({c.name,
                          {sensor, "Bench.prf", "DB,"},
                          installation.string(),
                          sensorFailedWith("<Error>1</Error>")});
    }
    series = runSideBySide(programs, options.slowRuns, 0, false);
    paths.push_back({c.name, "patched", series[0]});
    paths.push_back({c.name, "stock", series[1]});
  }
  return paths;
}

}  // namespace bench
