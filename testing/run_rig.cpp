#include "testing/run_rig.h"

#include "run/sensor_run.h"

namespace dravik {

const char* styleName(OutputStyle style) {
  switch (style) {
    case OutputStyle::Xml:
      return "Xml";
    case OutputStyle::Statistic:
      return "Statistic";
    case OutputStyle::Context:
      return "Context";
  }
  return "?";
}

RunRig::RunRig()
    : document(makeResultDocument(OutputStyle::Xml, platform)),
      deadline(std::make_unique<Deadline>(platform, 0, 0)) {}

void RunRig::shareJournal() {
  platform.journal = &journal;
  client.journal = &journal;
}

void RunRig::addFile(const std::string& path, const std::string& contents) {
  platform.files[path] = contents;
}

void RunRig::install(const std::string& styleFile) {
  addFile("/inst/Dravik.Style", styleFile);
}

void RunRig::holdBlocks(int TS7BlocksList::*count,
                        const std::vector<int>& numbers) {
  client.blocksList.*count = static_cast<int>(numbers.size());
  for (int number : numbers) {
    client.blockNumbers.push_back(static_cast<uint16_t>(number));
    client.loadSizes[number] = 100 + number;
  }
}

int RunRig::run(const Arguments& arguments) {
  return runSensor(arguments, platform, client);
}

int RunRig::run(const Arguments& arguments, int64_t startMs) {
  return runSensor(arguments, platform, client, startMs);
}

std::string RunRig::traceFile() const {
  auto found = platform.written.find(kRigTracePath);
  return found == platform.written.end() ? std::string() : found->second;
}

Lines RunRig::events() const {
  Lines events;
  for (const std::string& entry : journal) {
    if (!entry.starts_with("doc ") && !entry.starts_with("trace ")) {
      events.push_back(entry);
    }
  }
  return events;
}

void RunRig::startTrace() {
  trace.startTrace("/inst");
  journal.clear();
}

ResultDocument& RunRig::useDocument(OutputStyle style) {
  document = makeResultDocument(style, platform);
  return *document;
}

Deadline& RunRig::useDeadline(int limitSeconds) {
  deadline = std::make_unique<Deadline>(
      platform, platform.monotonicMilliseconds(), limitSeconds);
  return *deadline;
}

}  // namespace dravik
