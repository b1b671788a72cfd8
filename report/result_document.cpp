#include "report/result_document.h"

#include <cassert>
#include <utility>

#include "util/text.h"

namespace dravik {

bool ResultDocument::in(Phase phase) const {
  const bool inPhase = phase_ == phase;
  assert(inPhase && "result document call out of order");
  return inPhase;
}

void ResultDocument::noteCondition(const Condition& condition) {
  if (condition.severity == Severity::Error) errorReported_ = true;
}

void ResultDocument::open() {
  if (!in(Phase::Fresh)) return;
  phase_ = Phase::Open;
  writeOpen();
}

void ResultDocument::summary(std::string_view text) {
  if (in(Phase::Open)) writeSummary(text);
}

void ResultDocument::channel(const Channel& channel) {
  if (!in(Phase::Open)) return;
  ++channelCount_;
  writeChannel(channel);
}

void ResultDocument::changes(const Channel& channel,
                             const std::vector<std::string>& items,
                             ChangeBaseline baseline) {
  if (!in(Phase::Open)) return;
  ++channelCount_;
  writeChanges(channel, items, baseline);
}

void ResultDocument::station(const StationStatus& status) {
  if (!in(Phase::Open)) return;
  writeStation(status);
}

void ResultDocument::writeStation(const StationStatus& status) {
  writeSummary(stationSummary(status));
  for (const Channel& channel : stationChannels(status)) {
    ++channelCount_;
    writeChannel(channel);
  }
}

void ResultDocument::watchedStation(const StationStatus& status,
                                    const StationChanges& changes) {
  if (!in(Phase::Open)) return;
  writeWatchedStation(status, changes);
}

void ResultDocument::writeWatchedStation(const StationStatus& status,
                                         const StationChanges& changes) {
  writeSummary(changes.summary);
  std::vector<Channel> channels{changes.channel};
  for (Channel& channel : stationChannels(status)) {
    channels.push_back(std::move(channel));
  }
  if (changes.newEvents) {
    channels.push_back(diagnosticEventsChannel(*changes.newEvents));
  }
  for (const Channel& channel : channels) {
    ++channelCount_;
    writeChannel(channel);
  }
}

void ResultDocument::report(const Condition& condition) {
  if (!in(Phase::Open)) return;
  noteCondition(condition);
  writeReport(condition);
}

void ResultDocument::fail(const Condition& condition) {
  if (phase_ == Phase::Fresh) {
    phase_ = Phase::Ended;
    noteCondition(condition);
    writeFailBeforeOpen(condition);
    return;
  }
  if (!in(Phase::Open)) return;
  phase_ = Phase::Ended;
  noteCondition(condition);
  writeFailAfterOpen(condition);
}

void ResultDocument::traceFileFailed(std::string_view path) {
  if (!in(Phase::Fresh)) return;
  phase_ = Phase::Ended;
  errorReported_ = true;
  writeTraceFileFailed(path);
}

void ResultDocument::close() {
  if (!in(Phase::Open)) return;
  phase_ = Phase::Ended;
  writeClose();
}

void ResultDocument::writeChanges(const Channel& channel,
                                  const std::vector<std::string>& /*items*/,
                                  ChangeBaseline /*baseline*/) {
  writeChannel(channel);
}

namespace {

// A watch's channel for `count` changes: an error limit of 0 with
// `message` and the change trigger when any changed.
Channel changeCountChannel(std::string key, std::string name, std::string unit,
                           std::string message, int count) {
  Channel channel;
  channel.key = std::move(key);
  channel.name = std::move(name);
  channel.value = count;
  channel.unit = std::move(unit);
  channel.alerts.limitMaxError = 0;
  channel.alerts.limitErrorMsg = std::move(message);
  channel.alerts.notifyChanged = count > 0;
  return channel;
}

}  // namespace

Channel changedBlocksChannel(int count) {
  return changeCountChannel("changed", "Changed blocks", "Blocks",
                            "Program changed", count);
}

Channel stationChangesChannel(int count) {
  return changeCountChannel("changes", "Station changes", "Changes",
                            "Station changed", count);
}

Channel diagnosticEventsChannel(int count) {
  Channel channel;
  channel.key = "events";
  channel.name = "Diagnostic events";
  channel.value = count;
  channel.unit = "Events";
  return channel;
}

std::vector<Channel> stationChannels(const StationStatus& status) {
  std::vector<Channel> channels;
  auto add = [&](std::string key, std::string name, int64_t value) {
    Channel channel;
    channel.key = std::move(key);
    channel.name = std::move(name);
    channel.value = value;
    channels.push_back(std::move(channel));
    return &channels.back();
  };
  if (status.mode) {
    Channel* running =
        add("running", "CPU running", status.mode->running ? 1 : 0);
    running->alerts.limitMinError = 1;
    running->alerts.limitErrorMsg = "CPU not in RUN";
    add("mode", "Operating mode", status.mode->code)->alerts.valueLookup =
        kModeLookup;
  }
  if (status.protection) {
    add("key", "Key switch", status.protection->keySwitch)->alerts.valueLookup =
        kKeySwitchLookup;
    add("protection", "Protection level", status.protection->level);
  }
  return channels;
}

Channel blockSizeChannel(std::string key, std::string name, int64_t bytes) {
  Channel channel;
  channel.key = std::move(key);
  channel.name = std::move(name);
  channel.value = bytes;
  channel.unit = "Bytes";
  return channel;
}

namespace {

// What the three styles share: the console, line by line. The sensor's
// own answer to a trace file it cannot create is a line of its own on
// standard output and a second's wait, before any document.
class ConsoleDocument : public ResultDocument {
 public:
  explicit ConsoleDocument(Platform& console) : console_(console) {}

 protected:
  void line(std::string_view text) { console_.writeLine(text); }

  void writeTraceFileFailed(std::string_view /*path*/) override {
    line("* Trace-File failed...");
    console_.sleepMs(1000);
  }

 private:
  Platform& console_;
};

// PRTG's EXE/XML result.
class XmlDocument : public ConsoleDocument {
 public:
  using ConsoleDocument::ConsoleDocument;

 protected:
  void writeOpen() override {
    line("");
    line("<Prtg>");
  }
  void writeSummary(std::string_view text) override {
    line("");
    line("<Text>" + trim(text) + "</Text>");
  }
  // A channel without alerts ends on its value's line; alerts follow the
  // value, each on a line of its own.
  void writeChannel(const Channel& channel) override {
    line("");
    line("<Result><Channel>" + channel.name + "</Channel>");
    if (!channel.unit.empty()) {
      line("<Unit>Custom</Unit>");
      line("<CustomUnit>" + channel.unit + "</CustomUnit>");
    }
    const std::string value =
        "<Value>" + std::to_string(channel.value) + "</Value>";
    const ChannelAlerts& alerts = channel.alerts;
    if (alerts.empty()) {
      line(value + "</Result>");
      return;
    }
    line(value);
    if (alerts.warning) line("<Warning>1</Warning>");
    if (!alerts.valueLookup.empty()) {
      line("<ValueLookup>" + alerts.valueLookup + "</ValueLookup>");
    }
    if (alerts.hasLimits()) line("<LimitMode>1</LimitMode>");
    if (alerts.limitMaxError) {
      line("<LimitMaxError>" + std::to_string(*alerts.limitMaxError) +
           "</LimitMaxError>");
    }
    if (alerts.limitMinError) {
      line("<LimitMinError>" + std::to_string(*alerts.limitMinError) +
           "</LimitMinError>");
    }
    if (!alerts.limitErrorMsg.empty()) {
      line("<LimitErrorMsg>" + alerts.limitErrorMsg + "</LimitErrorMsg>");
    }
    if (alerts.notifyChanged) line("<NotifyChanged></NotifyChanged>");
    line("</Result>");
  }
  void writeReport(const Condition& condition) override {
    if (condition.severity == Severity::Error) writeError(condition.text);
  }
  void writeFailAfterOpen(const Condition& condition) override {
    writeError(condition.text);
    line("</Prtg>");
  }
  void writeFailBeforeOpen(const Condition& condition) override {
    line("<Prtg>");
    line("");
    writeError(condition.text);
    line("</Prtg>");
  }
  void writeClose() override {
    line("");
    line("</Prtg>");
    line("");
  }

 private:
  void writeError(std::string_view text) {
    line("<Error>1</Error>");
    line("<Text>" + trim(text) + "</Text>");
    line("");
  }
};

// The two line styles: "#" lines for the summary and errors, and the
// failures before open as their bare text.
class LineDocument : public ConsoleDocument {
 public:
  using ConsoleDocument::ConsoleDocument;

 protected:
  void writeOpen() override {}
  void writeSummary(std::string_view text) override { line("# " + trim(text)); }
  void writeReport(const Condition& condition) override {
    if (condition.severity == Severity::Error) writeError(condition.text);
  }
  void writeFailAfterOpen(const Condition& condition) override {
    writeError(condition.text);
  }
  void writeFailBeforeOpen(const Condition& condition) override {
    line(condition.text);
  }
  void writeClose() override { line(""); }

  // The unit in brackets after a channel's name; "#" when it has none.
  static std::string unitText(std::string_view unit) {
    return unit.empty() ? std::string("#") : std::string(unit);
  }

 private:
  void writeError(std::string_view text) { line("# Error: " + trim(text)); }
};

// "Message." and "Statistic." lines.
class StatisticDocument : public LineDocument {
 public:
  using LineDocument::LineDocument;

 protected:
  void writeChannel(const Channel& channel) override {
    // Only the first ten channels of a run appear in this style.
    if (channelCount() > 10) return;
    std::string key = channelKey(channel.name);
    line("Message." + key + ": " + channel.name + " (" +
         unitText(channel.unit) + ")");
    line("Statistic." + key + ": " + std::to_string(channel.value));
    line("");
  }
};

// "ConText." lines.
class ContextDocument : public LineDocument {
 public:
  using LineDocument::LineDocument;

 protected:
  void writeChannel(const Channel& channel) override {
    line("ConText." + channelKey(channel.name) + " " +
         std::to_string(channel.value) + ", <" + channel.name + " (" +
         unitText(channel.unit) + ")>");
  }
};

}  // namespace

std::unique_ptr<ResultDocument> makeResultDocument(OutputStyle style,
                                                   Platform& console) {
  switch (style) {
    case OutputStyle::Statistic:
      return std::make_unique<StatisticDocument>(console);
    case OutputStyle::Context:
      return std::make_unique<ContextDocument>(console);
    case OutputStyle::Xml:
      break;
  }
  return std::make_unique<XmlDocument>(console);
}

std::string channelKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    switch (c) {
      case ' ':
      case '/':
      case '\\':
      case '[':
      case ']':
      case '*':
      case '(':
      case ')':
      case ':':
        c = '_';
        break;
      default:
        break;
    }
  }
  return key;
}

}  // namespace dravik
