#include "plc/plc_session.h"

#include "plc/plc_result.h"
#include "run/sensor_run.h"
#include "util/text.h"

namespace dravik {
namespace {

constexpr std::string_view kClockFailure =
    "Error 1008: SPS Date/Time failed...";

// Traces the requested and negotiated PDU lengths, asking the library once
// for each; a length it does not give shows as 0.
void tracePduLengths(PlcClient& client, TraceLog& trace) {
  int requested = 0;
  int negotiated = 0;
  client.getPduLength(requested, negotiated);
  trace.trace("PDU Requested = " + std::to_string(requested));
  requested = 0;
  negotiated = 0;
  client.getPduLength(requested, negotiated);
  trace.trace("PDU Negotiated = " + std::to_string(negotiated));
}

bool connectByRackAndSlot(SensorRun& run) {
  const ProfileSettings& profile = run.profile;
  PlcClient& client = run.session.client;
  client.setConnectionType(static_cast<uint16_t>(profile.connectionType));
  run.trace.trace("SPS Connection-Type: " +
                  connectionTypeName(profile.connectionType));

  if (!mayStartRequest(run)) return false;
  int result =
      client.connectTo(profile.address.c_str(), profile.rack, profile.slot);
  // Whether to retry depends on the connection state alone, not on the
  // first attempt's result.
  int connected = 0;
  if (client.getConnected(connected) != 0 || connected == 0) {
    // The wait is cut to what is left of the time limit; once it is over
    // there is no second attempt.
    if (!mayStartRequest(run)) return false;
    int64_t left = timeLeftMs(run);
    int wait = left < 0 || left >= kRetryWaitMs ? kRetryWaitMs
                                                : static_cast<int>(left);
    run.platform.sleepMs(wait);
    run.platform.handleWindowMessages();
    if (!mayStartRequest(run)) return false;
    run.trace.trace("SPS Connection failed - Retry");
    result =
        client.connectTo(profile.address.c_str(), profile.rack, profile.slot);
  }
  if (!checkRequest(run, result, "Unit Connection")) return false;
  run.trace.trace("SPS Connected: " + profile.address +
                  " Rack=" + std::to_string(profile.rack) +
                  ", Slot=" + std::to_string(profile.slot));
  tracePduLengths(client, run.trace);
  return true;
}

bool connectByTsaps(SensorRun& run) {
  const ProfileSettings& profile = run.profile;
  PlcClient& client = run.session.client;
  client.setConnectionParams(profile.address.c_str(),
                             readTsap(profile.localTsapText),
                             readTsap(profile.remoteTsapText));
  if (!mayStartRequest(run)) return false;
  int result = client.connect();
  if (!checkRequest(run, result, "Unit Connection")) return false;
  run.trace.trace("SPS Connected: " + profile.address + ", LTsap=" +
                  profile.localTsapText + ", RTsap=" + profile.remoteTsapText);
  tracePduLengths(client, run.trace);
  return true;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string connectionTypeName(int connectionType) {
  switch (connectionType) {
    case 1:
      return "PG";
    case 2:
      return "OP";
    case 3:
      return "S7 Basic";
    default:
      return std::to_string(connectionType);
  }
}

int readHexByte(std::string_view text) {
  if (!text.empty() && text[0] == '$') text = fromCharacter(text, 2, 2);
  if (text.size() != 2) return 0;
  auto digit = [](char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    constexpr std::string_view kDigits = "123456789ABCDEF";
    size_t at = kDigits.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  };
  return 16 * digit(text[0]) + digit(text[1]);
}

uint16_t readTsap(std::string_view text) {
  int high = readHexByte(fromCharacter(text, 1, 2));
  int low = readHexByte(fromCharacter(text, 4, 2));
  return static_cast<uint16_t>(high * 256 + low);
}

PlcDateTime toPlcDateTime(const std::tm& time) {
  PlcDateTime value;
  // Wider than int: a PLC can send any year.
  long long year = static_cast<long long>(time.tm_year) + 1900;
  long long month = static_cast<long long>(time.tm_mon) + 1;
  bool validDate = year >= 1 && year <= 9999 && month >= 1 && month <= 12 &&
                   time.tm_mday >= 1 &&
                   time.tm_mday <= daysInMonth(static_cast<int>(year),
                                               static_cast<int>(month));
  bool validTime = time.tm_hour >= 0 && time.tm_hour <= 23 &&
                   time.tm_min >= 0 && time.tm_min <= 59 && time.tm_sec >= 0 &&
                   time.tm_sec <= 59;
  if (!validDate || !validTime) return PlcDateTime{};
  value.year = static_cast<int>(year);
  value.month = static_cast<int>(month);
  value.day = time.tm_mday;
  value.hour = time.tm_hour;
  value.minute = time.tm_min;
  value.second = time.tm_sec;
  return value;
}

int64_t timeLeftMs(SensorRun& run) {
  int seconds = run.profile.maxTimeSeconds;
  if (seconds <= 0) return -1;
  int64_t elapsed = run.platform.monotonicMilliseconds() - run.session.startMs;
  int64_t left = int64_t{seconds} * 1000 - elapsed;
  return left > 0 ? left : 0;
}

bool timeIsUp(SensorRun& run) { return timeLeftMs(run) == 0; }

void reportTimeUp(SensorRun& run) {
  if (run.session.timeUp) return;
  run.session.timeUp = true;
  std::string text = "Error 1010: Time limit of " +
                     std::to_string(run.profile.maxTimeSeconds) +
                     " s reached...";
  run.trace.trace("SPS " + text);
  run.document.reportError(text);
}

bool mayStartRequest(SensorRun& run) {
  if (timeIsUp(run)) {
    reportTimeUp(run);
    return false;
  }
  return true;
}

bool checkRequest(SensorRun& run, int result, std::string_view operation) {
  if (result != 0 && timeIsUp(run)) {
    reportTimeUp(run);
    return false;
  }
  return checkPlcResult(result, operation, run.session.client, run.trace,
                        run.document);
}

void createClient(SensorRun& run) {
  run.session.client.create();
  run.session.created = true;
}

bool connect(SensorRun& run) {
  // The TCP port, where the profile names one, holds for both routes.
  if (run.profile.port != 0) {
    run.session.client.setParam(p_u16_RemotePort, run.profile.port);
  }
  // Snap7 keeps the deadline itself from here on: connect, send and
  // receive, and the slices of a block list, stop there.
  int64_t left = timeLeftMs(run);
  if (left > 0) {
    run.session.client.setParam(p_i32_TimeLeft, static_cast<int>(left));
  }
  if (run.profile.plcType == kLogoType) return connectByTsaps(run);
  return connectByRackAndSlot(run);
}

bool readClock(SensorRun& run) {
  if (!mayStartRequest(run)) return true;
  std::tm time{};
  int result = 0;
  try {
    result = run.session.client.getPlcDateTime(time);
  } catch (...) {
    // A clock read cut short by the deadline ends like any late request.
    if (timeIsUp(run)) {
      reportTimeUp(run);
      return true;
    }
    run.trace.trace("SPS " + std::string(kClockFailure));
    run.document.failAfterConnect(kClockFailure);
    run.session.client.disconnect();
    run.trace.trace("SPS Ending Connection...");
    destroyClient(run);
    run.trace.endTrace();
    return false;
  }
  if (result != 0 && timeIsUp(run)) {
    reportTimeUp(run);
    return true;
  }
  if (result == 0) run.session.plcTime = toPlcDateTime(time);
  const PlcDateTime& clock = run.session.plcTime;
  run.trace.trace(
      "PDU Date/Time: " + formatDate(clock.day, clock.month, clock.year) + " " +
      formatTime(clock.hour, clock.minute, clock.second).substr(0, 5));
  return true;
}

void disconnect(SensorRun& run) { run.session.client.disconnect(); }

void destroyClient(SensorRun& run) {
  if (!run.session.created) return;
  run.session.client.destroy();
  run.session.created = false;
}

}  // namespace dravik
