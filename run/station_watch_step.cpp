#include "run/station_watch_step.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "plc/diagnostic_events.h"
#include "plc/szl_records.h"
#include "run/watch_step.h"
#include "util/text.h"

namespace dravik {
namespace {

bool refused(const StationReading& reading, StationPart part) {
  return std::find(reading.notServed.begin(), reading.notServed.end(), part) !=
         reading.notServed.end();
}

// Each field of a part, by its key and the value the part gives it; a
// field without a value was left out of the part's answer.
using PartFields = std::vector<std::pair<std::string_view, const std::string*>>;

void addPart(StationSight& sight, bool read, bool notServed,
             const PartFields& fields) {
  for (const auto& [key, value] : fields) {
    if (read && value != nullptr) {
      sight.served.emplace(key, *value);
    } else if (read || notServed) {
      sight.notServed.emplace(key);
    }
  }
}

const std::string* versionOf(const ModuleIdentification* record) {
  return record != nullptr ? &record->version : nullptr;
}

}  // namespace

PreviousStation readStationRecord(Platform& platform, const std::string& path,
                                  const RecordOwner& owner) {
  PreviousStation previous;
  RecordFile file = readRecordFile(platform, path);
  if (file.state == PreviousRecord::State::Missing) return previous;
  previous.state = PreviousStation::State::Unreadable;
  previous.reason = std::move(file.reason);
  if (file.state != PreviousRecord::State::Read) return previous;
  std::optional<StationRecord> record =
      parseStationRecord(file.text, owner, &previous.reason);
  if (!record) return previous;
  previous.state = PreviousStation::State::Read;
  previous.record = std::move(*record);
  return previous;
}

StationWatchPlan planStationWatch(Platform& platform,
                                  const std::string& directory,
                                  std::string_view recordPrefix,
                                  const CommandLine& request,
                                  bool profileReadsIdentity, TraceLog& trace) {
  StationWatchPlan plan;
  plan.owner = stationRecordOwner(request.firstArgument, namesIgnoreCase());
  plan.name = recordName(recordPrefix, plan.owner);
  plan.path = joinPath(directory, plan.name);
  plan.previous = readStationRecord(platform, plan.path, plan.owner);
  plan.now = platform.utcSeconds();
  plan.extras.diagnostics = true;
  std::optional<int64_t> identityRead;
  if (plan.previous.state == PreviousStation::State::Read) {
    identityRead = plan.previous.record.identityRead;
  }
  if (!profileReadsIdentity) {
    trace.trace("VEY Component identity not read: SPS-Ident..: No");
  } else if (!identityDue(identityRead, plan.now)) {
    trace.trace("VEY Component identity not due: last read " +
                formatUtcTime(*identityRead));
  } else {
    plan.extras.componentIdentity = true;
  }
  return plan;
}

StationSight stationSightOf(const StationReading& reading,
                            int64_t identityTime) {
  StationSight sight;

  const std::vector<ModuleIdentification>* modules =
      reading.identification ? &*reading.identification : nullptr;
  auto module = [&](uint16_t index) {
    return modules != nullptr ? findIdentification(*modules, index) : nullptr;
  };
  const ModuleIdentification* hardware = module(kBasicHardwareIdentity);
  if (hardware == nullptr) hardware = module(kModuleIdentity);
  const ModuleIdentification* identity = module(kModuleIdentity);
  addPart(sight, modules != nullptr,
          refused(reading, StationPart::Identification),
          {{"order", identity != nullptr ? &identity->orderNumber : nullptr},
           {"hardware", versionOf(hardware)},
           {"firmware", versionOf(module(kBasicFirmwareIdentity))},
           {"boot-loader", versionOf(module(kBootLoaderIdentity))}});

  std::string checksumsId;
  std::string hardwareChecksum;
  std::string programChecksum;
  std::string parameterLevel;
  if (reading.protection) {
    const ProtectionRecord& protection = shownProtection(*reading.protection);
    // ken_rel in the checksums' four hexadecimal digits.
    checksumsId = checksumPairText(protection.checksumsId, 0).substr(0, 4);
    hardwareChecksum = checksumPairText(protection.hardwareChecksum1,
                                        protection.hardwareChecksum2);
    programChecksum = checksumPairText(protection.programChecksum1,
                                       protection.programChecksum2);
    parameterLevel = std::to_string(protection.parameterLevel);
  }
  addPart(sight, reading.protection.has_value(),
          refused(reading, StationPart::Protection),
          {{"checksum-id", &checksumsId},
           {"hardware-checksum", &hardwareChecksum},
           {"program-checksum", &programChecksum},
           {"protection-parameter", &parameterLevel}});

  const std::vector<ComponentIdentification>* components =
      reading.components ? &*reading.components : nullptr;
  auto component = [&](uint16_t index) -> const std::string* {
    if (components == nullptr) return nullptr;
    const ComponentIdentification* found = findComponent(*components, index);
    return found != nullptr ? &found->text : nullptr;
  };
  const bool identityRefused = refused(reading, StationPart::ComponentIdentity);
  addPart(sight, components != nullptr, identityRefused,
          {{"as-name", component(kComponentSystemName)},
           {"module-name", component(kComponentModuleName)},
           {"plant-id", component(kComponentPlantDesignation)},
           {"location", component(kComponentLocationDesignation)},
           {"serial-number", component(kComponentSerialNumber)},
           {"memory-card", component(kComponentMemoryCardSerialNumber)}});
  // A refusal is an answer too: the CPU is not asked again before the day
  // is out.
  if (components != nullptr || identityRefused) {
    sight.identityRead = identityTime;
  }
  sight.diagnostics = reading.diagnostics;
  return sight;
}

void writeWatchedStation(Platform& platform, const StationWatchPlan& plan,
                         const CommandLine& request,
                         const StationReading& reading, std::string description,
                         ResultDocument& document, TraceLog& trace) {
  const StationSight sight = stationSightOf(reading, plan.now);
  const HoldRule hold{plan.now,
                      static_cast<int64_t>(request.watchMinutes) * 60};
  StationOutcome watched =
      watchStation(plan.previous, sight, !reading.failures.empty(), hold);

  const StationStatus status = stationStatusOf(reading, std::move(description));
  StationChanges changes;
  changes.summary = stationSummaryWithChanges(stationSummary(status), watched);
  for (const StationChange& change : watched.changes) {
    changes.items.push_back(stationChangeItem(change));
  }
  changes.channel =
      stationChangesChannel(static_cast<int>(changes.items.size()));
  // A change trigger fires once per change: in the run that found it.
  changes.channel.alerts.notifyChanged = watched.anyFresh();
  const bool startedAnew = watched.start == WatchOutcome::Start::StartedAnew;
  const bool baselineLost = startedAnew || watched.record.lost.has_value();
  changes.channel.alerts.warning = baselineLost;
  changes.baseline = watched.start == WatchOutcome::Start::Started
                         ? ChangeBaseline::Started
                     : startedAnew ? ChangeBaseline::StartedAnew
                                   : ChangeBaseline::Compared;
  if (sight.diagnostics) {
    changes.newEvents = static_cast<int>(watched.newEvents);
    // The new entries are the newest read; those with a text of their own
    // are change items already.
    const size_t count = std::min(watched.newEvents, sight.diagnostics->size());
    for (size_t i = count; i-- > 0;) {
      const DiagnosticEntry& entry = (*sight.diagnostics)[i];
      if (!programEventText(diagnosticEventId(entry))) {
        changes.otherEvents.push_back(diagnosticEventItem(entry));
      }
    }
  }
  if (watched.bufferNotice) changes.notices.emplace_back(kBufferNotice);
  document.watchedStation(status, changes);
  for (const std::string& failure : reading.failures) {
    document.report(Condition(ConditionKind::StationAnswer, failure));
  }
  if (baselineLost) {
    reportLostBaseline(
        plan.path,
        startedAnew ? plan.previous.reason : watched.record.lost->reason,
        document, trace);
  }
  std::vector<TracedChange> traced;
  for (size_t i = 0; i < changes.items.size(); ++i) {
    const StationChange& change = watched.changes[i];
    traced.push_back({changes.items[i], change.fresh, change.since});
  }
  traceChanges(traced, trace);
  for (const std::string& event : changes.otherEvents) {
    trace.trace("VEY Diagnostic event: " + event);
  }
  if (watched.bufferNotice) {
    trace.trace("VEY Notice: " + std::string(kBufferNotice));
  }
  writeRecordFile(platform, plan.path, plan.name,
                  formatStationRecord(plan.owner, watched.record),
                  watched.start == WatchOutcome::Start::Compared &&
                      watched.record == plan.previous.record,
                  watched.start, document, trace);
}

}  // namespace dravik
