#include "plc/station_survey.h"

#include <snap7.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "plc/plc_result.h"
#include "watch/fingerprint.h"

namespace dravik {
namespace {

constexpr int kModeId = 0x0424;
constexpr int kModeIndex = 0;
constexpr int kProtectionId = 0x0232;
// The same record, in the list of the module's own data: a CPU that refuses
// the first may serve this one.
constexpr int kProtectionFallbackId = 0x0132;
constexpr int kProtectionIndex = 4;
constexpr int kIdentificationId = 0x0011;
constexpr int kIdentificationIndex = 0;
constexpr int kComponentsId = 0x001C;
constexpr int kComponentsIndex = 0;
// The index of 0x01A0 is how many of the newest entries to send.
constexpr int kDiagnosticsId = 0x01A0;

// The client library's codes for the CPU's refusals: the CPU answered, and
// said no.
constexpr int kCpuRefusals[] = {
    0x00900000,  // address out of range
    0x00A00000,  // invalid transport size
    0x00B00000,  // write data size mismatch
    0x00C00000,  // item not available (object does not exist)
    0x00700000,  // data over the PDU
    0x00D00000,  // invalid value
    0x01400000,  // function not available
    0x01D00000,  // password needed
    0x01E00000,  // invalid password
    0x01F00000,  // no password to set or clear
    0x02300000,  // refused with an error the library does not name
};

// The trace's and the document's name of a request: "Read SZL 0x0424
// index 0x0000".
std::string operationName(int id, int index) {
  char text[48];
  std::snprintf(text, sizeof text, "Read SZL 0x%04X index 0x%04X", id, index);
  return text;
}

// Traces what each part decoded to, for a person checking the reading.
void traceReading(const StationReading& reading, TraceLog& trace) {
  // Room for the longest line: every number at its widest, an order
  // number of 20 bytes each written "\xHH".
  char text[256];
  if (reading.mode) {
    const OperatingMode& mode = *reading.mode;
    std::snprintf(text, sizeof text,
                  "SPS Station: mode %s (event 0x%04X, mode ID 0x%02X %s)",
                  std::string(cpuModeText(mode.mode)).c_str(), mode.eventId,
                  mode.modeId, std::string(cpuModeIdText(mode.modeId)).c_str());
    trace.trace(text);
  }
  if (reading.protection) {
    for (const ProtectionRecord& record : *reading.protection) {
      std::string place;
      if (record.hCpu) {
        place = " (rack " + std::to_string(record.hCpu->rack) +
                (record.hCpu->master ? ", master)" : ", standby)");
      }
      std::snprintf(
          text, sizeof text,
          "SPS Station:%s key %s, startup %s, protection %u (switch %u, "
          "parameters %u), hardware %s, program %s, ken_rel 0x%04X",
          place.c_str(), std::string(keySwitchText(record.keySwitch)).c_str(),
          std::string(startupSwitchText(record.startupSwitch)).c_str(),
          record.validLevel, record.switchLevel, record.parameterLevel,
          checksumPairText(record.hardwareChecksum1, record.hardwareChecksum2)
              .c_str(),
          checksumPairText(record.programChecksum1, record.programChecksum2)
              .c_str(),
          record.checksumsId);
      trace.trace(text);
    }
  }
  if (reading.identification) {
    for (const ModuleIdentification& record : *reading.identification) {
      std::snprintf(text, sizeof text,
                    "SPS Station: identification 0x%04X \"%s\" %s",
                    record.index, escapeText(record.orderNumber).c_str(),
                    record.version.c_str());
      trace.trace(text);
    }
  }
  if (reading.components) {
    for (const ComponentIdentification& record : *reading.components) {
      std::snprintf(text, sizeof text, "SPS Station: component 0x%04X \"%s\"",
                    record.index, escapeText(record.text).c_str());
      trace.trace(text);
    }
  }
  if (reading.diagnostics) {
    const std::vector<DiagnosticEntry>& entries = *reading.diagnostics;
    std::snprintf(text, sizeof text,
                  "SPS Station: diagnostic buffer, %zu %s, the newest first",
                  entries.size(), entries.size() == 1 ? "entry" : "entries");
    trace.trace(text);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::snprintf(text, sizeof text,
                    "SPS Station: diagnostic entry %zu: %s (%s)", i + 1,
                    diagnosticEventItem(entries[i]).c_str(),
                    diagnosticEntryHex(entries[i]).c_str());
      trace.trace(text);
    }
  }
}

}  // namespace

std::string_view stationPartName(StationPart part) {
  switch (part) {
    case StationPart::Mode:
      return "operating mode";
    case StationPart::Protection:
      return "protection";
    case StationPart::Identification:
      return "identification";
    case StationPart::ComponentIdentity:
      return "component identity";
    case StationPart::Diagnostics:
      return "diagnostic buffer";
  }
  return "identification";
}

bool isCpuRefusal(int code) {
  return std::find(std::begin(kCpuRefusals), std::end(kCpuRefusals), code) !=
         std::end(kCpuRefusals);
}

StationSurvey::Outcome StationSurvey::readPart(int id, int index,
                                               std::vector<uint8_t>& answer,
                                               std::string& failure) {
  if (!requests_.mayStart()) return Outcome::Ended;
  // 16 KiB: kept off the stack.
  auto buffer = std::make_unique<TS7SZL>();
  int size = static_cast<int>(sizeof(TS7SZL));
  const int result = requests_.client().readSzl(id, index, *buffer, size);
  const std::string operation = operationName(id, index);
  if (result != 0 && requests_.deadline().isUp()) {
    requests_.reportTimeUp();
    return Outcome::Ended;
  }
  if (isConnectionFailure(result) || result < 0) {
    requests_.check(result, operation, ConditionKind::Station);
    return Outcome::Ended;
  }
  std::optional<std::string> refused = requests_.traceResult(result, operation);
  if (refused) {
    if (isCpuRefusal(result)) return Outcome::NotServed;
    failure = std::move(*refused);
    return Outcome::Failed;
  }
  size = std::clamp(size, 0, static_cast<int>(sizeof(TS7SZL)));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.get());
  answer.assign(bytes, bytes + size);
  return Outcome::Read;
}

StationReading StationSurvey::read(PlcFamily family,
                                   const StationExtras& extras) {
  StationReading reading;
  if (family == PlcFamily::Logo) {
    reading.notServed = {StationPart::Mode, StationPart::Protection,
                         StationPart::Identification};
    if (extras.componentIdentity) {
      reading.notServed.push_back(StationPart::ComponentIdentity);
    }
    if (extras.diagnostics) {
      reading.notServed.push_back(StationPart::Diagnostics);
    }
    requests_.trace().trace("SPS Station: a LOGO! serves none of it");
    return reading;
  }
  // Asks for one part and decodes it with `decode`; false once the run
  // must end.
  auto part = [&](int id, int index, auto decode, auto& target) {
    std::vector<uint8_t> answer;
    std::string failure;
    switch (readPart(id, index, answer, failure)) {
      case Outcome::Ended:
        reading.ended = true;
        return Outcome::Ended;
      case Outcome::NotServed:
        return Outcome::NotServed;
      case Outcome::Failed:
        reading.failures.push_back(std::move(failure));
        return Outcome::Failed;
      case Outcome::Read:
        break;
    }
    auto decoded = decode(answer);
    if (!decoded.ok()) {
      std::string text = operationName(id, index) +
                         ": SPS answer not readable: " + decoded.error();
      requests_.trace().trace("SPS " + text);
      reading.failures.push_back(std::move(text));
      return Outcome::Failed;
    }
    target = decoded.value();
    return Outcome::Read;
  };

  std::optional<std::vector<OperatingMode>> modes;
  Outcome mode = part(kModeId, kModeIndex, decodeOperatingMode, modes);
  if (mode == Outcome::Ended) return reading;
  if (mode == Outcome::NotServed)
    reading.notServed.push_back(StationPart::Mode);
  if (modes) reading.mode = modes->front();

  reading.protectionId = kProtectionId;
  Outcome protection = part(kProtectionId, kProtectionIndex, decodeProtection,
                            reading.protection);
  if (protection == Outcome::NotServed) {
    reading.protectionId = kProtectionFallbackId;
    protection = part(kProtectionFallbackId, kProtectionIndex, decodeProtection,
                      reading.protection);
  }
  if (protection == Outcome::Ended) return reading;
  if (protection == Outcome::NotServed) {
    reading.protectionId = 0;
    reading.notServed.push_back(StationPart::Protection);
  }

  Outcome identification =
      part(kIdentificationId, kIdentificationIndex, decodeModuleIdentification,
           reading.identification);
  if (identification == Outcome::Ended) return reading;
  if (identification == Outcome::NotServed) {
    reading.notServed.push_back(StationPart::Identification);
  }

  if (extras.componentIdentity) {
    Outcome components =
        part(kComponentsId, kComponentsIndex, decodeComponentIdentification,
             reading.components);
    if (components == Outcome::Ended) return reading;
    if (components == Outcome::NotServed) {
      reading.notServed.push_back(StationPart::ComponentIdentity);
    }
  }
  if (extras.diagnostics) {
    Outcome diagnostics = part(kDiagnosticsId, kDiagnosticEntriesRead,
                               decodeDiagnosticEntries, reading.diagnostics);
    if (diagnostics == Outcome::Ended) return reading;
    if (diagnostics == Outcome::NotServed) {
      reading.notServed.push_back(StationPart::Diagnostics);
    }
  }
  traceReading(reading, requests_.trace());
  return reading;
}

const ProtectionRecord& shownProtection(
    const std::vector<ProtectionRecord>& records) {
  for (const ProtectionRecord& record : records) {
    if (record.hCpu && record.hCpu->master) return record;
  }
  return records.front();
}

StationStatus stationStatusOf(const StationReading& reading,
                              std::string description) {
  StationStatus status;
  status.description = std::move(description);
  if (reading.mode) {
    const CpuMode mode = reading.mode->mode;
    StationMode shown;
    shown.code = static_cast<int>(mode);
    shown.text = std::string(cpuModeText(mode));
    shown.running = mode == CpuMode::Run || mode == CpuMode::RunRedundant;
    shown.halted = mode == CpuMode::Stop || mode == CpuMode::Hold ||
                   mode == CpuMode::Defect;
    shown.starting = mode == CpuMode::Startup;
    status.mode = std::move(shown);
  }
  if (reading.protection && !reading.protection->empty()) {
    const ProtectionRecord& record = shownProtection(*reading.protection);
    StationProtection shown;
    shown.keySwitch = record.keySwitch;
    shown.keySwitchText = std::string(keySwitchText(record.keySwitch));
    shown.level = record.validLevel;
    status.protection = std::move(shown);
  }
  if (reading.identification) {
    StationIdentity shown;
    const ModuleIdentification* module =
        findIdentification(*reading.identification, kModuleIdentity);
    // The PLC's text, shown as change items show a block's texts: "<", ">",
    // "&", '"', "\\" and "|" written "\xHH", so that no document takes it
    // for markup or a separator.
    if (module != nullptr) shown.orderNumber = escapeText(module->orderNumber);
    const ModuleIdentification* firmware =
        findIdentification(*reading.identification, kBasicFirmwareIdentity);
    if (firmware != nullptr) shown.firmware = firmware->version;
    status.identity = std::move(shown);
  }
  for (StationPart part : reading.notServed) {
    status.notServed.push_back(std::string(stationPartName(part)));
  }
  return status;
}

}  // namespace dravik
