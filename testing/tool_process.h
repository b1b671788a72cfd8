// The project's tools as servers of a test: dravik-plcsim, dravik-hostile-plc
// and dravik-wire-recorder, each started on a free loopback port and ready
// once it says "<name> ready on 127.0.0.1:PORT". POSIX only.
#ifndef DRAVIK_TESTING_TOOL_PROCESS_H_
#define DRAVIK_TESTING_TOOL_PROCESS_H_

#include <memory>
#include <string>
#include <vector>

#include "testing/server_process.h"

namespace dravik {

class ToolProcess : public ServerProcess {
 public:
  // Starts `binary` with `args` and waits for its ready line. Throws
  // std::runtime_error when it does not get ready within a generous time
  // or its ready line names no port.
  ToolProcess(const std::string& binary, const std::vector<std::string>& args);

  // The loopback port it listens on.
  int port() const { return port_; }

 private:
  int port_;
};

// dravik-plcsim with `args` (such as {"--db", "1:100"}); "--port 0" is added
// when no port is given.
std::unique_ptr<ToolProcess> startPlcSim(std::vector<std::string> args);

// dravik-hostile-plc with "--port 0" and `args` (such as {"--at", "setup",
// "--do", "mute"}).
std::unique_ptr<ToolProcess> startHostilePlc(std::vector<std::string> args);

// dravik-wire-recorder with `args`; it listens on a port of its own choice.
std::unique_ptr<ToolProcess> startWireRecorder(
    const std::vector<std::string>& args);

}  // namespace dravik

#endif  // DRAVIK_TESTING_TOOL_PROCESS_H_
