#include "sim_server.h"

#include <cstdio>

#include "tools/net/loopback.h"

namespace plcsim {
namespace {

constexpr char kAddress[] = "127.0.0.1";
// Attempts at a free port; each fails only when another process took the
// probed port in the moment between probe and start.
constexpr int kFreePortAttempts = 20;

std::string serverErrorText(int code) {
  char text[256] = {};
  Srv_ErrorText(code, text, sizeof text);
  return text;
}

void logEvent(void* /*user*/, PSrvEvent event, int /*size*/) {
  char text[512] = {};
  Srv_EventText(event, text, sizeof text);
  std::fprintf(stderr, "dravik-plcsim: %s\n", text);
}

}  // namespace

SimServer::SimServer(const std::vector<DataBlock>& blocks, bool log)
    : blocks_(blocks), log_(log) {
  memory_.reserve(blocks_.size());
  for (const DataBlock& block : blocks_) {
    // Snap7 refuses a null buffer, so an empty block still gets one byte.
    memory_.emplace_back(block.size == 0 ? 1 : block.size, 0);
  }
}

SimServer::~SimServer() { stop(); }

bool SimServer::start(int port, std::string& error) {
  if (port != 0) return startOn(static_cast<uint16_t>(port), error);
  for (int attempt = 0; attempt < kFreePortAttempts; ++attempt) {
    int probed = net::freeLoopbackPort();
    if (probed == 0) {
      error = "the system gives no free port on 127.0.0.1";
      return false;
    }
    if (startOn(static_cast<uint16_t>(probed), error)) return true;
  }
  error = "no free port after " + std::to_string(kFreePortAttempts) +
          " attempts; last: " + error;
  return false;
}

bool SimServer::startOn(uint16_t port, std::string& error) {
  // A server that failed to start keeps its error state and refuses a new
  // port, so every attempt starts from a fresh one.
  destroyServer();
  server_ = Srv_Create();
  int result = Srv_SetParam(server_, p_u16_LocalPort, &port);
  for (size_t i = 0; result == 0 && i < blocks_.size(); ++i) {
    result = Srv_RegisterArea(server_, srvAreaDB, blocks_[i].number,
                              memory_[i].data(), blocks_[i].size);
    if (result != 0) {
      error = "cannot register DB" + std::to_string(blocks_[i].number) + ": " +
              serverErrorText(result);
      destroyServer();
      return false;
    }
  }
  if (result == 0 && log_) {
    result = Srv_SetEventsCallback(server_, logEvent, nullptr);
  }
  if (result == 0) result = Srv_StartTo(server_, kAddress);
  if (result != 0) {
    error = "cannot listen on " + std::string(kAddress) + ":" +
            std::to_string(port) + ": " + serverErrorText(result);
    destroyServer();
    return false;
  }
  port_ = port;
  return true;
}

void SimServer::stop() { destroyServer(); }

void SimServer::destroyServer() {
  if (server_ == 0) return;
  Srv_Stop(server_);
  Srv_Destroy(&server_);
  server_ = 0;
}

}  // namespace plcsim
