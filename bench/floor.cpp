// dravik-bench-floor: the protocol floor of one sensor run. It makes exactly
// the Snap7 client calls of a run over data blocks, in the same order and
// with the same arguments, and nothing else: no profile, no installation
// search, no document, no trace. It prints nothing.
//
// Usage: dravik-bench-floor PORT [ADDRESS]
// Exit status: 0 when every call succeeded, 1 when one failed, 2 for a
// mistake on the command line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "snap7.h"

namespace {

bool readPort(const char* text, uint16_t& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// The calls of one run; false at the first failure that a run would report.
bool surveyDataBlocks(S7Object client, const char* address, uint16_t port) {
  Cli_SetParam(client, p_u16_RemotePort, &port);
  Cli_SetConnectionType(client, 1);
  if (Cli_ConnectTo(client, address, 0, 2) != 0) return false;
  int connected = 0;
  if (Cli_GetConnected(client, &connected) != 0 || connected == 0) {
    return false;
  }
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(client, &requested, &negotiated);
  Cli_GetPduLength(client, &requested, &negotiated);
  std::tm clock{};
  Cli_GetPlcDateTime(client, &clock);

  TS7BlocksList list{};
  if (Cli_ListBlocks(client, &list) != 0) return false;
  TS7BlocksOfType numbers;
  int count = list.DBCount;
  if (count > 0x2000) count = 0x2000;
  bool ok = true;
  if (count > 0) {
    if (Cli_ListBlocksOfType(client, Block_DB, &numbers, &count) != 0) {
      return false;
    }
    TS7BlockInfo info;
    for (int k = 0; k < count; ++k) {
      std::memset(&info, 0, sizeof info);
      if (Cli_GetAgBlockInfo(client, Block_DB, numbers[k], &info) != 0) {
        ok = false;
      }
    }
  }
  Cli_Disconnect(client);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  if (argc < 2 || argc > 3 || !readPort(argv[1], port)) return 2;
  const char* address = argc == 3 ? argv[2] : "127.0.0.1";
  S7Object client = Cli_Create();
  bool ok = surveyDataBlocks(client, address, port);
  Cli_Destroy(&client);
  return ok ? 0 : 1;
}
