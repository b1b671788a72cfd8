// A whole sensor run against a PLC whose answers come from the input: the
// real run and the real Snap7 client, patches included, over an in-memory
// socket (fuzz/wire/) that serves the answers of a Conversation. Besides the
// sanitizers, each run must keep the sensor's own promises:
// - it ends within a bounded number of requests: a few more than the peer
//   answered;
// - its document is complete for its style, and its output and trace hold
//   whole CR LF lines only;
// - every block-information request and every channel is for a block the
//   PLC listed in this run, with the load size the PLC sent for it;
// - every value the client read from an answer (block counts and numbers,
//   load sizes, the clock) is made of bytes the peer sent: Snap7's receive
//   buffers hold a marker wherever the peer sent nothing, so a value read
//   from stale or missing bytes shows;
// - a block selection or time limit the run cannot take ends it before any
//   request; a selection leaves every other block unasked;
// - with a time limit, no request starts once it is reached, and the limit
//   is reported at most once;
// - the watch is on exactly when "Watch" (or "Watch=0") stands in
//   arguments 3 to 5; a watched block run that writes its summary follows
//   it with exactly one "Changed blocks" channel, any other run writes none
//   and leaves the change record as it was; a record the run replaced
//   reads back for the run's owner; a record that cannot be replaced is
//   Error 1011, once; a warning comes only with a record started anew or
//   one that held a lost baseline;
// - a station run ("CPU,") asks for no block and reads the system status
//   list in the survey's order, each part once: the operating mode, the
//   protection (0x0232, then 0x0132 when refused), the identification,
//   and only under the watch the component identity (0x001C) and the
//   diagnostic buffer (0x01A0, index 10); the header of every answer it
//   took (record length and count) is made of bytes the peer sent;
// - an unwatched station run writes only the station's channels, in
//   their order, with values its decoders can give, and leaves the station
//   record as it was;
// - a watched station run asks for the component identity only when the
//   profile allows it (not under "SPS-Ident..: No") and the record's time
//   of its last reading is 24 hours old, missing or in the future; one
//   that writes its summary follows it with exactly one "Station changes"
//   channel, then the station's channels in their order, then at most one
//   "Diagnostic events" channel (0 to 10), last; the station record it
//   found (none, the input's bytes, the station record's header followed
//   by the input's bytes, a file that cannot be read, one that cannot be
//   replaced) is left as it was or replaced by one that
//   parseStationRecord reads back for the run's owner, whose time of the
//   identity's reading is the old record's or, when the identity was
//   asked for (or due on a LOGO!, which is asked nothing and serves none),
//   this run's; a record that cannot be replaced is Error
//   1011, once; a warning comes only with a record started anew or one
//   that held a lost baseline;
// - the summary is at most kMaxSummaryLength bytes, and neither it nor any
//   other text of an Xml document holds a "<", ">", "&" or '"' outside the
//   document's own tags, whatever the record or the PLC's texts held.
//
// The input is a Conversation (conversation/conversation.h). For a station
// run the watch byte's bit 5, a version-2 header for a block record, says
// instead that the profile holds "SPS-Ident..: No", and the header of
// record 2 is the station record's.
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/wire/scripted_peer.h"
#include "platform/fake_platform.h"
#include "plc/diagnostic_events.h"
#include "plc/snap7_client.h"
#include "plc/station_survey.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/command_line.h"
#include "run/sensor_run.h"
#include "run/watch_step.h"
#include "watch/change_record.h"
#include "watch/change_watch.h"
#include "watch/station_record.h"
#include "watch/station_watch.h"

namespace dravik {
namespace {

using wire::Conversation;
using wire::ScriptedPeer;

// The real client, with what it returned to the sensor. Each request
// starts at the fake clock's reading, recorded, and moves it on by `stepMs`.
class RecordingClient : public PlcClient {
 public:
  struct Info {
    int number = 0;
    int result = 0;
    int32_t loadSize = 0;
  };

  void create() override { real_.create(); }
  void destroy() override { real_.destroy(); }
  int setConnectionType(uint16_t type) override {
    return real_.setConnectionType(type);
  }
  int setParam(int parameter, int value) override {
    return real_.setParam(parameter, value);
  }
  int connectTo(const char* address, int rack, int slot) override {
    return timed([&] { return real_.connectTo(address, rack, slot); });
  }
  int setConnectionParams(const char* address, uint16_t local,
                          uint16_t remote) override {
    return real_.setConnectionParams(address, local, remote);
  }
  int connect() override {
    return timed([&] { return real_.connect(); });
  }
  int disconnect() override { return real_.disconnect(); }
  int getConnected(int& connected) override {
    return real_.getConnected(connected);
  }
  int getPduLength(int& requested, int& negotiated) override {
    return real_.getPduLength(requested, negotiated);
  }
  int getPlcDateTime(std::tm& dateTime) override {
    int result = timed([&] { return real_.getPlcDateTime(dateTime); });
    if (result == 0) clocks.push_back(dateTime);
    return result;
  }
  int listBlocks(TS7BlocksList& list) override {
    int result = timed([&] { return real_.listBlocks(list); });
    if (result == 0) lists.push_back(list);
    return result;
  }
  int listBlocksOfType(int blockType, TS7BlocksOfType& numbers,
                       int& itemCount) override {
    int result = timed(
        [&] { return real_.listBlocksOfType(blockType, numbers, itemCount); });
    if (result == 0) {
      FUZZ_CHECK(itemCount >= 0 && itemCount <= 0x2000);
      for (int i = 0; i < itemCount; ++i) listed.push_back(numbers[i]);
    }
    return result;
  }
  int getAgBlockInfo(int blockType, int blockNumber,
                     TS7BlockInfo& info) override {
    int result = timed(
        [&] { return real_.getAgBlockInfo(blockType, blockNumber, info); });
    infos.push_back({blockNumber, result, info.LoadSize});
    return result;
  }
  int readSzl(int id, int index, TS7SZL& answer, int& size) override {
    const int room = size;
    int result = timed([&] { return real_.readSzl(id, index, answer, size); });
    szlRequests.push_back({id, index, result});
    if (result == 0) {
      FUZZ_CHECK(size >= 0 && size <= room);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&answer);
      szlAnswers.emplace_back(bytes, bytes + size);
    }
    return result;
  }
  int errorText(int code, char* text, int size) override {
    return real_.errorText(code, text, size);
  }

  std::vector<std::tm> clocks;
  std::vector<TS7BlocksList> lists;
  std::vector<int> listed;
  std::vector<Info> infos;
  // Each station request, in order, and what each that succeeded returned.
  struct SzlRequest {
    int id = 0;
    int index = 0;
    int result = 0;
  };
  std::vector<SzlRequest> szlRequests;
  std::vector<std::vector<uint8_t>> szlAnswers;
  FakePlatform* clock = nullptr;
  int64_t stepMs = 0;
  std::vector<int64_t> requestStarts;

 private:
  template <typename Call>
  int timed(Call call) {
    requestStarts.push_back(clock->monotonic);
    int result = call();
    clock->monotonic += stepMs;
    return result;
  }

  Snap7Client real_;
};

const char* const kStyles[] = {"Xml", "Statistic", "Context"};

bool stationRun(const Conversation& conversation) {
  return conversation.blockType == wire::kStationBlockType;
}

// A watched station run whose profile keeps it from reading the component
// identity: bit 5 of the watch byte, which for a block run asks for a
// version-2 header.
bool identityRefused(const Conversation& conversation) {
  return stationRun(conversation) && conversation.watch &&
         conversation.watch->headedVersion2;
}

std::string profileText(const Conversation& conversation) {
  std::string text = "IP-Addr....: 127.0.0.1\r\n";
  if (conversation.logo) {
    text +=
        "SPS-Rack...: 0\r\nSPS-Slot...: 0\r\nSPS-Type...: LOGO!\r\n"
        "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n";
  } else {
    text += "SPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7-300\r\n";
  }
  text += "Description: Wire\r\n";
  if (identityRefused(conversation)) text += "SPS-Ident..: No\r\n";
  if (conversation.maxTimeSeconds) {
    text +=
        "SPS-MaxTime: " + std::to_string(*conversation.maxTimeSeconds) + "\r\n";
  }
  return text;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

size_t occurrences(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The command line of a conversation: the profile, the block type, then the
// selection, "Watch" and the diagnostic profile where the conversation puts
// them; arguments in between are empty. "Watch" takes the first free
// argument from its own place on.
std::vector<std::string> commandLine(const Conversation& conversation) {
  std::string type = wire::blockTypeText(conversation.blockType);
  std::vector<std::string> arguments = {
      "Wire.prf", type + "," + (conversation.noCheck ? "NoChk" : "")};
  if (conversation.blocksList) {
    std::string selecting = "Blocks=" + *conversation.blocksList;
    size_t at = static_cast<size_t>(conversation.blocksArgument) - 1;
    if (at == 1) {
      arguments[1] += selecting;
    } else {
      arguments.resize(at + 1);
      arguments[at] = selecting;
    }
  }
  if (conversation.watch) {
    size_t at = static_cast<size_t>(conversation.watch->argument) - 1;
    while (at < arguments.size() && !arguments[at].empty()) ++at;
    if (at >= arguments.size()) arguments.resize(at + 1);
    arguments[at] =
        conversation.watch->noHold ? "Watch=0" : std::string(kWatchArgument);
  }
  if (conversation.traced) {
    auto empty = std::find(arguments.begin() + 2, arguments.end(), "");
    if (empty == arguments.end()) {
      arguments.push_back("Profiler.Prf");
    } else {
      *empty = "Profiler.Prf";
    }
  }
  return arguments;
}

std::string bigEndian(uint32_t value, int bytes) {
  std::string text;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    text += static_cast<char>((value >> shift) & 0xFF);
  }
  return text;
}

void checkWholeLines(const std::string& text) {
  FUZZ_CHECK(text.empty() || text.ends_with("\r\n"));
  for (size_t at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + 1)) {
    FUZZ_CHECK(at > 0 && text[at - 1] == '\r');
  }
}

void checkDocument(const std::string& console, int style) {
  checkWholeLines(console);
  if (style == 0) {
    FUZZ_CHECK(console.starts_with("\r\n<Prtg>\r\n"));
    // Closed, or ended by the failure that stops a run after connecting.
    FUZZ_CHECK(
        console.ends_with("\r\n\r\n</Prtg>\r\n\r\n") ||
        console.ends_with("<Text>Error 1008: SPS Date/Time failed...</Text>\r\n"
                          "\r\n</Prtg>\r\n"));
    FUZZ_CHECK(console.find("<Prtg>") == console.rfind("<Prtg>"));
    FUZZ_CHECK(console.find("</Prtg>") == console.rfind("</Prtg>"));
  } else {
    FUZZ_CHECK(
        console.ends_with("\r\n\r\n") ||
        console.ends_with("# Error: Error 1008: SPS Date/Time failed...\r\n"));
  }
}

// The channels of an Xml document: name and value, in order.
std::vector<std::pair<std::string, std::string>> xmlChannels(
    const std::string& console) {
  static const std::string kName = "<Result><Channel>";
  static const std::string kValue = "<Value>";
  std::vector<std::pair<std::string, std::string>> channels;
  for (size_t at = console.find(kName); at != std::string::npos;
       at = console.find(kName, at + 1)) {
    size_t nameEnd = console.find("</Channel>", at);
    size_t value = console.find(kValue, at);
    size_t valueEnd = console.find("</Value>", at);
    FUZZ_CHECK(nameEnd != std::string::npos && value != std::string::npos &&
               valueEnd != std::string::npos);
    channels.emplace_back(
        console.substr(at + kName.size(), nameEnd - at - kName.size()),
        console.substr(value + kValue.size(),
                       valueEnd - value - kValue.size()));
  }
  return channels;
}

int bcd(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// Snap7 reads the clock from six BCD bytes (year, month, day, hour,
// minute, second); they must be six bytes the peer sent.
bool clockSent(const std::tm& clock, const std::string& sent) {
  for (size_t at = 0; at + 6 <= sent.size(); ++at) {
    const auto* b = reinterpret_cast<const uint8_t*>(sent.data() + at);
    int year = bcd(b[0]);
    if (year < 90) year += 100;
    if (year == clock.tm_year && bcd(b[1]) - 1 == clock.tm_mon &&
        bcd(b[2]) == clock.tm_mday && bcd(b[3]) == clock.tm_hour &&
        bcd(b[4]) == clock.tm_min && bcd(b[5]) == clock.tm_sec) {
      return true;
    }
  }
  return false;
}

// The lines of a document of whole CR LF lines, without their line ends.
std::vector<std::string> documentLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = console.find("\r\n"); end != std::string::npos;
       end = console.find("\r\n", start)) {
    lines.push_back(console.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The line that holds the summary, if the document has one: in Xml a
// "<Text>" line after an empty one (an error's follows "<Error>1</Error>"),
// in the line styles a "# " line that is not an error's.
std::optional<size_t> summaryLine(const std::vector<std::string>& lines,
                                  int style) {
  std::optional<size_t> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool summary =
        style == 0
            ? i > 0 && lines[i - 1].empty() && lines[i].starts_with("<Text>")
            : lines[i].starts_with("# ") && !lines[i].starts_with("# Error: ");
    if (!summary) continue;
    FUZZ_CHECK(!found);
    found = i;
  }
  return found;
}

// The summary's text on its line.
std::string summaryText(const std::string& line, int style) {
  if (style != 0) return line.substr(2);
  FUZZ_CHECK(line.ends_with("</Text>"));
  return line.substr(6, line.size() - 6 - 7);
}

// Whether a line begins `channel` (its name, whatever its value) in
// `style`.
bool beginsChannel(const std::string& line, int style, const Channel& channel) {
  const std::string& name = channel.name;
  std::string key = channelKey(name);
  switch (style) {
    case 0:
      return line == "<Result><Channel>" + name + "</Channel>";
    case 1:
      return line == "Message." + key + ": " + name + " (" + channel.unit + ")";
    default:
      return line.starts_with("ConText." + key + " ");
  }
}

// The keys (channelKey) of the channels a document begins, in order.
std::vector<std::string> channelKeys(const std::vector<std::string>& lines,
                                     int style) {
  std::vector<std::string> keys;
  for (const std::string& line : lines) {
    std::string_view text = line;
    size_t end = std::string::npos;
    switch (style) {
      case 0:
        if (!text.starts_with("<Result><Channel>")) continue;
        text.remove_prefix(17);
        end = text.find("</Channel>");
        FUZZ_CHECK(end != std::string::npos);
        keys.push_back(channelKey(text.substr(0, end)));
        break;
      case 1:
        if (!text.starts_with("Message.")) continue;
        text.remove_prefix(8);
        end = text.find(": ");
        FUZZ_CHECK(end != std::string::npos);
        keys.emplace_back(text.substr(0, end));
        break;
      default:
        if (!text.starts_with("ConText.")) continue;
        text.remove_prefix(8);
        end = text.find(' ');
        FUZZ_CHECK(end != std::string::npos);
        keys.emplace_back(text.substr(0, end));
        break;
    }
  }
  return keys;
}

// `text` without the " -> " of change items, the only ">" a text of the
// document may hold: a text from the PLC or the record has its ">" escaped.
std::string withoutArrows(std::string text) {
  static const std::string kArrow = " -> ";
  for (size_t at = text.find(kArrow); at != std::string::npos;
       at = text.find(kArrow, at)) {
    text.replace(at, kArrow.size(), " ");
  }
  return text;
}

// The summary's only '"' are those a change item puts around a text field's
// values: "name \"A\" -> \"B\"". Texts from the PLC or the record hold none
// of their own (they are escaped), so each pair opens after a text field's
// name or "-> " and closes before " -> ", ", " or ")".
void checkQuotes(const std::string& summary, bool station) {
  if (station) {
    // A station's values are never quoted; an empty one is shown `""`.
    for (size_t open = summary.find('"'); open != std::string::npos;
         open = summary.find('"', open + 2)) {
      FUZZ_CHECK(open + 1 < summary.size() && summary[open + 1] == '"');
    }
    return;
  }
  for (size_t open = summary.find('"'); open != std::string::npos;
       open = summary.find('"', open + 1)) {
    std::string before = summary.substr(0, open);
    FUZZ_CHECK(before.ends_with("author ") || before.ends_with("family ") ||
               before.ends_with("name ") || before.ends_with("-> "));
    size_t close = summary.find('"', open + 1);
    FUZZ_CHECK(close != std::string::npos);
    std::string after = summary.substr(close + 1, 4);
    FUZZ_CHECK(after.starts_with(" -> ") || after.starts_with(", ") ||
               after.starts_with(")"));
    open = close;
  }
}

// Every "<" of an Xml document opens one of the tags the document writes,
// every other ">" closes one, and no "&" is anywhere: no text inside
// (summary, channel names, errors) brings markup of its own.
void checkXmlMarkup(const std::string& document) {
  const std::string console = withoutArrows(document);
  static const std::set<std::string> kTags = {
      "Prtg",        "Text",          "Error",         "Result",
      "Channel",     "Unit",          "CustomUnit",    "Value",
      "LimitMode",   "LimitMaxError", "LimitMinError", "LimitErrorMsg",
      "ValueLookup", "NotifyChanged", "Warning"};
  FUZZ_CHECK(console.find('&') == std::string::npos);
  size_t at = 0;
  for (;;) {
    size_t open = console.find_first_of("<>", at);
    if (open == std::string::npos) return;
    FUZZ_CHECK(console[open] == '<');
    size_t close = console.find_first_of("<>", open + 1);
    FUZZ_CHECK(close != std::string::npos && console[close] == '>');
    std::string tag = console.substr(open + 1, close - open - 1);
    if (tag.starts_with("/")) tag.erase(0, 1);
    FUZZ_CHECK(kTags.count(tag) == 1);
    at = close + 1;
  }
}

// The record the conversation puts in the installation before the run, at
// `path`, for a record of `owner`: a block run's change record, or a
// station run's station record.
void placeRecord(const Conversation& conversation, const RecordOwner& owner,
                 const std::string& path, FakePlatform& platform) {
  if (!conversation.watch) return;
  const wire::WatchSetup& watch = *conversation.watch;
  switch (watch.record) {
    case wire::RecordKind::None:
      break;
    case wire::RecordKind::Bytes:
      platform.files[path] = watch.recordBytes;
      break;
    case wire::RecordKind::Headed:
      platform.files[path] =
          (stationRun(conversation)
               ? stationRecordHeader(owner)
               : recordHeader(owner, watch.headedVersion2 ? 2 : 1)) +
          "\r\n" + watch.recordBytes;
      break;
    case wire::RecordKind::Unreadable:
      platform.files[path] = "";
      platform.unreadable.insert(path);
      break;
  }
  if (watch.recordUnreplaceable) platform.unreplaceable.insert(path);
}

std::optional<std::string> fileAt(const FakePlatform& platform,
                                  const std::string& path) {
  auto file = platform.files.find(path);
  if (file == platform.files.end()) return std::nullopt;
  return file->second;
}

// The owner of the record a run of `arguments` keeps.
RecordOwner recordOwnerFor(const Conversation& conversation,
                           const std::vector<std::string>& arguments) {
  const CommandLine request = readCommandLine(arguments);
  if (stationRun(conversation)) {
    return stationRecordOwner(request.firstArgument, namesIgnoreCase());
  }
  return recordOwnerOf(request);
}

// The station record the run found, when it could read it.
std::optional<StationRecord> stationRecordFound(
    const FakePlatform& platform, const std::string& path,
    const std::optional<std::string>& before, const RecordOwner& owner) {
  if (!before || platform.unreadable.count(path) != 0) return std::nullopt;
  return parseStationRecord(*before, owner);
}

// The watch's promises for a run of `arguments` whose record, of `owner`,
// was `before` at `recordPath`.
void checkWatch(const Conversation& conversation,
                const std::vector<std::string>& arguments,
                const RecordOwner& owner, const std::string& recordPath,
                const std::optional<std::string>& before,
                FakePlatform& platform) {
  const CommandLine request = readCommandLine(arguments);
  bool placed = false;
  for (size_t at = 2; at < std::min<size_t>(arguments.size(), 5); ++at) {
    if (arguments[at] == kWatchArgument || arguments[at] == "Watch=0") {
      placed = true;
    }
  }
  FUZZ_CHECK(request.watch == placed);

  const int style = conversation.style;
  const bool station = stationRun(conversation);
  const Channel watchChannel =
      station ? stationChangesChannel(0) : changedBlocksChannel(0);
  std::vector<std::string> lines = documentLines(platform.console);
  std::optional<size_t> summary = summaryLine(lines, style);
  size_t changedChannels = 0;
  size_t stationChanges = 0;
  for (const std::string& line : lines) {
    if (beginsChannel(line, style, changedBlocksChannel(0))) ++changedChannels;
    if (beginsChannel(line, style, stationChangesChannel(0))) ++stationChanges;
  }
  const bool watchedSummary = request.watch && summary.has_value();
  FUZZ_CHECK(changedChannels == (watchedSummary && !station ? 1u : 0u));
  FUZZ_CHECK(stationChanges == (watchedSummary && station ? 1u : 0u));
  if (summary) {
    std::string text = summaryText(lines[*summary], style);
    FUZZ_CHECK(text.size() <= kMaxSummaryLength);
    FUZZ_CHECK(withoutArrows(text).find_first_of("<>&") == std::string::npos);
    checkQuotes(text, station);
  }
  if (style == 0) {
    checkXmlMarkup(platform.console);
    for (size_t i = 0; i < lines.size(); ++i) {
      FUZZ_CHECK(i == summary || lines[i].find('"') == std::string::npos);
    }
  }

  auto readsBack = [&](const std::string& text) {
    return station ? parseStationRecord(text, owner).has_value()
                   : parseRecord(text, owner).has_value();
  };
  std::optional<std::string> after = fileAt(platform, recordPath);
  const bool replaceable = platform.unreplaceable.count(recordPath) == 0;
  if (watchedSummary) {
    size_t channel = *summary + (style == 0 ? 2 : 1);
    FUZZ_CHECK(channel < lines.size() &&
               beginsChannel(lines[channel], style, watchChannel));
    if (style == 0) {
      // Its value is the number of changes the trace names.
      size_t valueLine = channel + 1;
      while (valueLine < lines.size() &&
             !lines[valueLine].starts_with("<Value>")) {
        ++valueLine;
      }
      FUZZ_CHECK(valueLine < lines.size());
      std::string value = lines[valueLine].substr(7);
      FUZZ_CHECK(value.ends_with("</Value>"));
      value.resize(value.size() - 8);
      std::string trace = joinPath("/inst", std::string(kTraceFileName));
      if (conversation.traced) {
        const std::string& traced = platform.written[trace];
        FUZZ_CHECK(value ==
                   std::to_string(occurrences(traced, "VEY Change: ") +
                                  occurrences(traced, "VEY Held since ")));
      }
      // A record started anew is a warning, and so is a lost baseline the
      // record held; nothing else is.
      const bool startedAnew =
          summaryText(lines[*summary], style)
              .ends_with(" - change record unreadable, started anew");
      const size_t warnings = occurrences(platform.console, "<Warning>");
      FUZZ_CHECK(warnings <= 1u);
      if (startedAnew) FUZZ_CHECK(warnings == 1u);
      if (warnings == 1u) {
        FUZZ_CHECK(valueLine + 1 < lines.size() &&
                   lines[valueLine + 1] == "<Warning>1</Warning>");
        if (!startedAnew) {
          bool lost = false;
          if (station) {
            std::optional<StationRecord> held =
                stationRecordFound(platform, recordPath, before, owner);
            lost = held && held->lost;
          } else {
            std::optional<ChangeRecord> held =
                before ? parseChangeRecord(*before, owner) : std::nullopt;
            lost = held && held->lost;
          }
          FUZZ_CHECK(lost);
        }
      }
    }
    // A record that already held what the run saw is not written again;
    // any other is replaced, and a refused replace is Error 1011, once.
    const bool written =
        std::find(platform.journal->begin(), platform.journal->end(),
                  "replace " + recordPath) != platform.journal->end();
    FUZZ_CHECK(occurrences(platform.console, "Error 1011") ==
               (written && !replaceable ? 1u : 0u));
    if (!written) {
      FUZZ_CHECK(after == before && after && readsBack(*after));
    }
  } else {
    FUZZ_CHECK(!contains(platform.console, "Error 1011"));
  }
  if (watchedSummary && replaceable) {
    FUZZ_CHECK(after && readsBack(*after));
  } else {
    FUZZ_CHECK(after == before);
  }
}

int32_t listedCount(const TS7BlocksList& list, int blockType) {
  switch (blockType) {
    case 0:
      return list.OBCount;
    case 1:
      return list.FBCount;
    case 2:
      return list.FCCount;
    case 3:
      return list.DBCount;
    case 4:
      return list.SFBCount;
    case 5:
      return list.SFCCount;
    case 6:
      return list.SDBCount;
    default:
      return 0;
  }
}

// The system status list parts a station run asks for, in the survey's
// order: SZL-ID and index.
constexpr std::pair<int, int> kStationRequests[] = {
    {0x0424, 0}, {0x0232, 4}, {0x0132, 4},
    {0x0011, 0}, {0x001C, 0}, {0x01A0, kDiagnosticEntriesRead}};

// A station run: no block asked for, the parts in the survey's order, each
// once, the watch's only under the watch and the component identity only
// when allowed and due; the station's channels in their order, under the
// watch after "Station changes" and before "Diagnostic events"; and answers
// whose headers the peer sent.
void checkStation(const Conversation& conversation,
                  const RecordingClient& client, const FakePlatform& platform,
                  const std::optional<StationRecord>& found,
                  const std::string& sent) {
  FUZZ_CHECK(client.lists.empty() && client.listed.empty() &&
             client.infos.empty());
  const bool watch = readCommandLine(commandLine(conversation)).watch;
  size_t at = 0;
  std::optional<int> identityResult;
  std::optional<int> diagnosticsResult;
  std::optional<int> protectionResult;
  bool fallback = false;
  for (const RecordingClient::SzlRequest& request : client.szlRequests) {
    const std::pair<int, int> part{request.id, request.index};
    while (at < std::size(kStationRequests) && kStationRequests[at] != part) {
      ++at;
    }
    FUZZ_CHECK(at < std::size(kStationRequests));
    ++at;
    switch (request.id) {
      case 0x0232:
        protectionResult = request.result;
        break;
      case 0x0132:
        fallback = true;
        break;
      case 0x001C:
        identityResult = request.result;
        break;
      case 0x01A0:
        diagnosticsResult = request.result;
        break;
      default:
        break;
    }
  }
  // The fallback only after the CPU refused the protection.
  if (fallback) FUZZ_CHECK(protectionResult && isCpuRefusal(*protectionResult));
  if (!watch) FUZZ_CHECK(!identityResult && !diagnosticsResult);
  const bool due =
      !identityRefused(conversation) &&
      identityDue(found ? found->identityRead : std::nullopt, platform.utc);
  if (!due) FUZZ_CHECK(!identityResult);
  // The identity, when due, is asked for right before the buffer.
  if (watch && diagnosticsResult) {
    FUZZ_CHECK(identityResult.has_value() == due);
  }

  for (const std::vector<uint8_t>& answer : client.szlAnswers) {
    if (answer.size() < 4) continue;
    // The client hands the header back in the host's byte order.
    uint16_t length = 0;
    uint16_t count = 0;
    std::memcpy(&length, answer.data(), 2);
    std::memcpy(&count, answer.data() + 2, 2);
    FUZZ_CHECK(contains(sent, bigEndian(length, 2) + bigEndian(count, 2)));
  }

  // The channels: under the watch "Station changes" first (checked with
  // the watch) and "Diagnostic events" last, only for a buffer read.
  static const std::vector<std::string> kNames = {
      "CPU running", "Operating mode", "Key switch", "Protection level"};
  const std::string changesKey = channelKey(stationChangesChannel(0).name);
  const std::string eventsKey = channelKey(diagnosticEventsChannel(0).name);
  std::vector<std::string> keys =
      channelKeys(documentLines(platform.console), conversation.style);
  if (!keys.empty() && keys.front() == changesKey) {
    FUZZ_CHECK(watch);
    keys.erase(keys.begin());
  }
  if (!keys.empty() && keys.back() == eventsKey) {
    FUZZ_CHECK(watch && diagnosticsResult && *diagnosticsResult == 0);
    keys.pop_back();
  }
  size_t next = 0;
  for (const std::string& key : keys) {
    while (next < kNames.size() && channelKey(kNames[next]) != key) ++next;
    FUZZ_CHECK(next < kNames.size());
    ++next;
  }
  if (conversation.style != 0) return;
  for (const auto& [name, value] : xmlChannels(platform.console)) {
    int64_t number = std::stoll(value);
    if (name == kNames[0]) {
      FUZZ_CHECK(number == 0 || number == 1);
    } else if (name == kNames[1]) {
      FUZZ_CHECK(number >= 0 && number <= 10);
    } else if (name == diagnosticEventsChannel(0).name) {
      FUZZ_CHECK(number >= 0 && number <= kDiagnosticEntriesRead);
    } else {
      FUZZ_CHECK(number >= 0 && number <= 0xFFFF);
    }
  }
}

// The station record a watched run wrote: the identity's time is the one
// the run found, or this run's when it asked for the identity, or when the
// identity was due on a LOGO!, which serves none of the station and is not
// asked: its refusal is taken as an answer, as a CPU's is.
void checkStationRecordWritten(const Conversation& conversation,
                               const RecordingClient& client,
                               const FakePlatform& platform,
                               const std::optional<StationRecord>& found,
                               const RecordOwner& owner,
                               const std::optional<std::string>& before,
                               const std::string& recordPath) {
  std::optional<std::string> after = fileAt(platform, recordPath);
  if (!after || after == before) return;
  std::optional<StationRecord> written = parseStationRecord(*after, owner);
  FUZZ_CHECK(written.has_value());
  const std::optional<int64_t> old = found ? found->identityRead : std::nullopt;
  const bool asked = std::any_of(
      client.szlRequests.begin(), client.szlRequests.end(),
      [](const RecordingClient::SzlRequest& r) { return r.id == 0x001C; });
  const bool answered =
      asked || (conversation.logo && !identityRefused(conversation) &&
                identityDue(old, platform.utc));
  FUZZ_CHECK(written->identityRead == old ||
             (answered && written->identityRead == platform.utc));
}

void checkRun(const uint8_t* data, size_t size) {
  Conversation conversation = wire::parseConversation(data, size);
  ScriptedPeer peer(conversation);
  wire::setWirePeer(&peer);

  FakePlatform platform;
  platform.files["/inst/Dravik.Style"] =
      std::string(kStyles[conversation.style]) + "\r\n";
  platform.files["/inst/Wire.prf"] = profileText(conversation);
  std::string type = wire::blockTypeText(conversation.blockType);
  std::vector<std::string> arguments = commandLine(conversation);

  const RecordOwner owner = recordOwnerFor(conversation, arguments);
  const std::string recordPath = joinPath("/inst", recordName("", owner));
  placeRecord(conversation, owner, recordPath, platform);
  const std::optional<std::string> recordBefore = fileAt(platform, recordPath);
  const std::optional<StationRecord> stationFound =
      stationRun(conversation)
          ? stationRecordFound(platform, recordPath, recordBefore, owner)
          : std::nullopt;

  RecordingClient client;
  client.clock = &platform;
  client.stepMs = int64_t{conversation.secondsPerRequest} * 1000;
  runSensor(arguments, platform, client);
  wire::setWirePeer(nullptr);
  std::string trace = joinPath("/inst", std::string(kTraceFileName));
  checkWatch(conversation, arguments, owner, recordPath, recordBefore,
             platform);

  // A run that cannot take its time limit or selection asks nothing.
  BlockSelectionReading selection = readBlockSelection(arguments);
  bool limitValid =
      !conversation.maxTimeSeconds || (*conversation.maxTimeSeconds >= 1 &&
                                       *conversation.maxTimeSeconds <= 3600);
  if (!limitValid || !selection.valid) {
    FUZZ_CHECK(peer.requests().empty());
    FUZZ_CHECK(client.requestStarts.empty());
    FUZZ_CHECK(contains(platform.console,
                        !limitValid ? "Error 1007: Profile Parameters invalid"
                                    : "Error 1009: Block selection invalid"));
    FUZZ_CHECK(platform.written.count(trace) == 0);
    return;
  }
  if (selection.selection) {
    for (const RecordingClient::Info& info : client.infos) {
      FUZZ_CHECK(selection.selection->contains(info.number));
    }
  }
  if (conversation.maxTimeSeconds) {
    int64_t deadline = int64_t{*conversation.maxTimeSeconds} * 1000;
    for (int64_t start : client.requestStarts) FUZZ_CHECK(start < deadline);
    size_t reported = occurrences(
        platform.console, "Error 1010: Time limit of " +
                              std::to_string(*conversation.maxTimeSeconds) +
                              " s reached...");
    FUZZ_CHECK(reported <= 1);
    if (reported == 1) FUZZ_CHECK(platform.monotonic >= deadline);
  } else {
    FUZZ_CHECK(!contains(platform.console, "Error 1010"));
  }

  // Bounded: once the answers run out, a request or two per connection
  // attempt and one per step still to fail.
  FUZZ_CHECK(peer.requests().size() <= peer.answersUsed() + 4);

  checkDocument(platform.console, conversation.style);
  if (conversation.traced) {
    FUZZ_CHECK(platform.written.count(trace) == 1);
    FUZZ_CHECK(platform.openFiles.empty());
    checkWholeLines(platform.written[trace]);
  }

  const std::string& sent = peer.sentBytes();
  if (conversation.blockType == wire::kStationBlockType) {
    checkStation(conversation, client, platform, stationFound, sent);
    if (readCommandLine(arguments).watch) {
      checkStationRecordWritten(conversation, client, platform, stationFound,
                                owner, recordBefore, recordPath);
    }
    return;
  }

  // Requests and channels only for listed blocks.
  std::set<int> listed(client.listed.begin(), client.listed.end());
  for (const RecordingClient::Info& info : client.infos) {
    FUZZ_CHECK(listed.count(info.number) == 1);
  }
  if (conversation.style == 0) {
    std::vector<std::pair<std::string, std::string>> channels =
        xmlChannels(platform.console);
    // The watch's channel was checked with the watch; the rest are blocks.
    std::erase_if(channels, [](const auto& channel) {
      return channel.first == changedBlocksChannel(0).name;
    });
    size_t next = 0;
    for (const RecordingClient::Info& info : client.infos) {
      if (info.result != 0) continue;
      FUZZ_CHECK(next < channels.size());
      FUZZ_CHECK(channels[next].first ==
                 type + std::to_string(info.number) + ":");
      FUZZ_CHECK(channels[next].second == std::to_string(info.loadSize));
      ++next;
    }
    FUZZ_CHECK(next == channels.size());
  }

  // Every value read from the wire was sent by the peer.
  for (int number : client.listed) {
    FUZZ_CHECK(contains(sent, bigEndian(static_cast<uint32_t>(number), 2)));
  }
  for (const RecordingClient::Info& info : client.infos) {
    if (info.result != 0) continue;
    FUZZ_CHECK(
        contains(sent, bigEndian(static_cast<uint32_t>(info.loadSize), 4)));
  }
  for (const TS7BlocksList& list : client.lists) {
    int32_t count = listedCount(list, conversation.blockType);
    if (count != 0) {
      FUZZ_CHECK(contains(sent, bigEndian(static_cast<uint32_t>(count), 2)));
    }
  }
  for (const std::tm& clock : client.clocks) {
    FUZZ_CHECK(clockSent(clock, sent));
  }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkRun(data, size);
  return 0;
}
