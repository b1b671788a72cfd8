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

std::unique_ptr<ResultDocument> openedDocument(OutputStyle style,
                                               FakePlatform& console) {
  std::unique_ptr<ResultDocument> document = makeResultDocument(style, console);
  const std::string written = console.console;
  const bool journalLines = console.journalLines;
  console.journalLines = false;
  document->open();
  console.console = written;
  console.journalLines = journalLines;
  return document;
}

RunRig::RunRig()
    : document(openedDocument(OutputStyle::Xml, platform)),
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
  trace.open("/inst");
  journal.clear();
}

ResultDocument& RunRig::useDocument(OutputStyle style) {
  document = openedDocument(style, platform);
  requests_.reset();
  return *document;
}

Deadline& RunRig::useDeadline(int limitSeconds) {
  deadline = std::make_unique<Deadline>(
      platform, platform.monotonicMilliseconds(), limitSeconds);
  requests_.reset();
  return *deadline;
}

PlcRequests& RunRig::requests() {
  if (!requests_) {
    requests_ =
        std::make_unique<PlcRequests>(client, trace, *document, *deadline);
  }
  return *requests_;
}

}  // namespace dravik
