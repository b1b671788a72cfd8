#include "sim_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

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

// The family's refusal of `function` (0: none), or whether it accepts the
// connection.
int familyAnswer(const Family& family, int function, int number) {
  switch (function) {
    case srvIsoConnect:
      // `number` is the TSAP the client asks for.
      return family.acceptsTsap(number) ? 0 : 1;
    case srvBlockListAll:
      return family.listAllRefusal;
    case srvBlockListOfType:
      return family.listOfTypeRefusal;
    case srvBlockInfo:
      return family.blockInfoRefusal;
    case srvClockRead:
      return family.clockRefusal;
    default:
      return 0;
  }
}

// Answers the server's questions: the family's refusals, then the chosen
// values of the block's --info in the record the server is about to send.
// `user` is the SimServer's ServerAnswers.
int S7API answer(void* user, int function, int /*type*/, int number,
                 PSrvBlockInfo record) {
  const auto& answers = *static_cast<const ServerAnswers*>(user);
  if (answers.family != nullptr) {
    int refusal = familyAnswer(*answers.family, function, number);
    if (refusal != 0) return refusal;
  }
  if (function != srvBlockInfo || answers.info == nullptr) return 0;
  const auto& info = *answers.info;
  auto found = info.find(static_cast<uint16_t>(number));
  if (found == info.end()) return 0;
  const BlockInfoChoice& choice = found->second;
  auto take = [](int& field, const std::optional<int>& value) {
    if (value) field = *value;
  };
  take(record->CheckSum, choice.checksum);
  take(record->LoadSize, choice.loadSize);
  take(record->MC7Size, choice.mc7Size);
  take(record->LocalData, choice.localData);
  take(record->SBBLength, choice.sbbLength);
  take(record->Version, choice.version);
  take(record->BlkLang, choice.language);
  take(record->BlkFlags, choice.flags);
  take(record->CodeDate, choice.codeDate);
  take(record->IntfDate, choice.interfaceDate);
  auto takeText = [](char(&field)[8], const std::optional<std::string>& value) {
    if (!value) return;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, value->data(), std::min(value->size(), sizeof field));
  };
  takeText(record->Author, choice.author);
  takeText(record->Family, choice.family);
  takeText(record->Header, choice.name);
  return 0;
}

// The station's longest answer, the whole diagnostic buffer, fits the room
// the server gives the callback.
static_assert(8 + 20 * kMaxDiagnosticEntries <= sizeof(TSrvSzlAnswer::Data));

// Answers a read of the system status list from the station, or leaves the
// server's own answer. `user` is the SimServer's ServerAnswers.
int S7API answerSzl(void* user, int id, int index, PSrvSzlAnswer answer) {
  const auto& answers = *static_cast<const ServerAnswers*>(user);
  std::vector<uint8_t> bytes;
  int result = stationAnswer(*answers.station, answers.family, answers.since,
                             static_cast<uint16_t>(id),
                             static_cast<uint16_t>(index), bytes);
  if (result < 0) return 0;
  if (result > 0) return result;
  std::memcpy(answer->Data, bytes.data(), bytes.size());
  answer->Size = static_cast<int>(bytes.size());
  return 0;
}

// The time stamp of the station's mode: its since= or now.
std::array<uint8_t, 8> modeSince(const Station* station) {
  if (station != nullptr && station->since) {
    return s7DateAndTime(*station->since);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return s7DateAndTime(local);
}

}  // namespace

SimServer::SimServer(const std::vector<DataBlock>& blocks,
                     const std::map<uint16_t, BlockInfoChoice>& info,
                     const Family* family, const Station* station, bool log)
    : blocks_(blocks),
      info_(info),
      family_(family),
      answers_{&info, family, station, modeSince(station)},
      log_(log) {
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
  // Without --info and --family the server answers with its own values
  // alone, and negotiates the PDU size the client asks for.
  if (result == 0 && (!info_.empty() || family_ != nullptr)) {
    result = Srv_SetBlockCallback(server_, answer, &answers_);
  }
  // Without --station the server answers every read of the system status
  // list with its own records, as stock Snap7 does.
  if (result == 0 && answers_.station != nullptr) {
    result = Srv_SetSzlCallback(server_, answerSzl, &answers_);
  }
  if (result == 0 && family_ != nullptr) {
    int32_t pduSize = family_->pduSize;
    result = Srv_SetParam(server_, p_i32_PDURequest, &pduSize);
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
