#include "testing/documents.h"

#include <optional>
#include <regex>

#include "util/text.h"

namespace dravik {

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string lines(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view text : texts) {
    out.append(text);
    out.append("\r\n");
  }
  return out;
}

std::string lines(const Lines& texts) {
  std::string out;
  for (const std::string& text : texts) {
    out.append(text);
    out.append("\r\n");
  }
  return out;
}

std::string xmlOpeningLines() { return lines({"", "<Prtg>"}); }

std::string xmlTextLines(std::string_view text) {
  return lines({"", "<Text>" + std::string(text) + "</Text>"});
}

std::string xmlErrorLines(std::string_view text) {
  return lines(
      {"<Error>1</Error>", "<Text>" + std::string(text) + "</Text>", ""});
}

std::string xmlClosingLines() { return lines({"", "</Prtg>", ""}); }

std::string xmlChannelLines(const XmlChannel& channel) {
  return lines({"", "<Result><Channel>" + channel.name + "</Channel>",
                "<Unit>Custom</Unit>", "<CustomUnit>Bytes</CustomUnit>",
                "<Value>" + channel.value + "</Value></Result>"});
}

std::string goodRunDocument(std::string_view text,
                            std::initializer_list<XmlChannel> channels) {
  std::string document = xmlOpeningLines() + xmlTextLines(text);
  for (const XmlChannel& channel : channels) {
    document += xmlChannelLines(channel);
  }
  return document + xmlClosingLines();
}

std::string xmlChangedBlocksLines(int count, bool warning, bool fresh) {
  std::string result =
      lines({"", "<Result><Channel>Changed blocks</Channel>",
             "<Unit>Custom</Unit>", "<CustomUnit>Blocks</CustomUnit>",
             "<Value>" + std::to_string(count) + "</Value>"});
  if (warning) result += lines({"<Warning>1</Warning>"});
  result +=
      lines({"<LimitMode>1</LimitMode>", "<LimitMaxError>0</LimitMaxError>",
             "<LimitErrorMsg>Program changed</LimitErrorMsg>"});
  if (count > 0 && fresh) result += lines({"<NotifyChanged></NotifyChanged>"});
  return result + lines({"</Result>"});
}

std::string watchedRunDocument(std::string_view text, int changed,
                               std::initializer_list<XmlChannel> channels,
                               std::string_view error, bool fresh) {
  std::string document = xmlOpeningLines() + xmlTextLines(text) +
                         xmlChangedBlocksLines(changed, false, fresh);
  for (const XmlChannel& channel : channels) {
    document += xmlChannelLines(channel);
  }
  if (!error.empty()) document += xmlErrorLines(error);
  return document + xmlClosingLines();
}

std::string statisticChannelLines(const LineChannel& channel) {
  return lines({"Message." + channel.key + ": " + channel.name + " (Bytes)",
                "Statistic." + channel.key + ": " + channel.value, ""});
}

std::string contextChannelLine(const LineChannel& channel) {
  return lines({"ConText." + channel.key + " " + channel.value + ", <" +
                channel.name + " (Bytes)>"});
}

std::string lineErrorLine(std::string_view text) {
  return lines({"# Error: " + std::string(text)});
}

std::string statisticDocument(std::string_view text,
                              const std::vector<LineChannel>& channels,
                              const Lines& errors) {
  std::string document = lines({"# " + std::string(text)});
  for (const LineChannel& channel : channels) {
    document += statisticChannelLines(channel);
  }
  for (const std::string& error : errors) document += lineErrorLine(error);
  return document + lines({""});
}

std::string contextDocument(std::string_view text,
                            const std::vector<LineChannel>& channels,
                            const Lines& errors) {
  std::string document = lines({"# " + std::string(text)});
  for (const LineChannel& channel : channels) {
    document += contextChannelLine(channel);
  }
  for (const std::string& error : errors) document += lineErrorLine(error);
  return document + lines({""});
}

std::string earlyErrorDocument(std::string_view text) {
  return lines({"<Prtg>", "", "<Error>1</Error>",
                "<Text>" + std::string(text) + "</Text>", "", "</Prtg>"});
}

std::string missingProfileDocument(std::string_view path) {
  return earlyErrorDocument("Error 1006: Profile " + std::string(path) +
                            " missing...");
}

std::string noRootFileDocument() {
  return earlyErrorDocument("Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
}

std::string sensorUsage() {
  return lines({
      "Usage: dravik PROFILE TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]",
      "       dravik PROFILE CPU, [Watch[=MINUTES]]",
      "       dravik --approve PROFILE TYPE,[NoChk] [Blocks=LIST]",
      "       dravik --help (-h) | --version (-V)",
      "Reports the load-memory size of each program block of one type of a",
      "Siemens S7 PLC or LOGO! to a network monitor, in the style of the",
      "installation: PRTG's EXE/XML result, Statistic or Context lines. Every",
      "run ends with exit status 0 and tells a failure in its output.",
      "  PROFILE          the profile's file name in the installation",
      "                   directory; the diagnostic profile Profiler.Prf also",
      "                   writes the trace",
      "  TYPE,[NoChk]     OB, FB, FC, DB, SFB, SFC or SDB and a comma",
      "  CPU,             the station instead of blocks: the operating mode,",
      "                   key switch, protection level and the CPU's",
      "                   identity (Blocks= is ignored); with Watch also",
      "                   its changes (program and hardware checksums,",
      "                   firmware, memory card, ...) and the CPU's new",
      "                   diagnostic events",
      "  Blocks=LIST      only these blocks, such as Blocks=1-49,200",
      "  Watch[=MINUTES]  report the blocks changed since the last watched",
      "                   run, each change in every run for MINUTES, 0 to",
      "                   10080 (60 without)",
      "  --approve        approve, without the PLC, the changes held in the",
      "                   change record of PROFILE TYPE, [Blocks=LIST] or",
      "                   of PROFILE CPU,: they are no longer reported.",
      "                   Writes the record's path and each item approved,",
      "                   which its log (*.log) keeps; exit status 0, or 1",
      "                   when refused. A Watch argument is accepted and",
      "                   ignored",
      "Files:",
      "  Dravik.Style     makes the working directory the installation",
      "                   directory; its first line names the style",
      "  /Prtg_Path.Txt",
      "                   names the monitor's root when the working",
      "                   directory is no installation; the installation is",
      "                   searched below it",
      "  The installation directory holds the profiles, Profiler.Prf, the",
      "  trace Profiler.Trc, the change records (*.watch) and the logs of",
      "  their approvals (*.watch.log).",
      "Documentation: /usr/share/doc/dravik and the manual page dravik(1)",
  });
}

std::string invalidRootDocument() {
  return earlyErrorDocument(
      "Error 1003: Invalid Path within Prtg_Path.Txt found");
}

std::string noInstallationDocument() {
  return earlyErrorDocument("Error 1004: Invalid Starting-Path -");
}

std::string failedRunDocument(std::string_view operation,
                              std::string_view text) {
  return lines({"", "<Prtg>", "<Error>1</Error>",
                "<Text>" + std::string(operation) + ": SPS " +
                    std::string(text) + "</Text>",
                "", "", "</Prtg>", ""});
}

std::string pressLineProfile(int port, std::string_view extra) {
  return "IP-Addr....: 127.0.0.1\r\n"
         "SPS-Rack...: 0\r\n"
         "SPS-Slot...: 2\r\n"
         "SPS-Type...: S7 - 300\r\n"
         "SPS-ConTyp.: OP\r\n"
         "SPS-Port...: " +
         std::to_string(port) +
         "\r\n"
         "Description: Press line 7\r\n"
         "* DB2: Recipe data\r\n" +
         std::string(extra);
}

std::string maskTimes(const std::string& trace) {
  static const std::regex kLineTime("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2} ");
  // The zero date a refused clock leaves is kept: a test sees the refusal.
  static const std::regex kPlcTime(
      "PDU Date/Time: (?!30\\.12\\.99 00:00)"
      "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}");
  std::string masked = std::regex_replace(trace, kLineTime, "$1hh:mm:ss ");
  return std::regex_replace(masked, kPlcTime, "PDU Date/Time: DD.MM.YY hh:mm");
}

std::string replaceAll(std::string text, std::string_view from,
                       std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string binaryBytes() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) {
    bytes += static_cast<char>((i * 167 + 13) % 256);
  }
  return bytes;
}

std::string mebibyte() { return std::string(1 << 20, 'x'); }

namespace {

// `text` with every UTC time that follows `marker` moved `seconds` into the
// past.
std::string backdateTimesAfter(const std::string& text, std::string_view marker,
                               int64_t seconds) {
  constexpr size_t kTimeLength = 20;
  std::string moved = text;
  for (size_t at = moved.find(marker); at != std::string::npos;
       at = moved.find(marker, at + 1)) {
    const size_t time = at + marker.size();
    std::optional<int64_t> since =
        parseUtcTime(std::string_view(moved).substr(time, kTimeLength));
    if (since) {
      moved.replace(time, kTimeLength, formatUtcTime(*since - seconds));
    }
  }
  return moved;
}

}  // namespace

std::string backdateHolds(const std::string& text, int64_t seconds) {
  return backdateTimesAfter(text, "since=", seconds);
}

std::string backdateIdentityRead(const std::string& text, int64_t seconds) {
  return backdateTimesAfter(text, "\nidentity-read=", seconds);
}

std::string maskUtcTimes(const std::string& text) {
  constexpr size_t kTimeLength = 20;
  std::string masked = text;
  for (size_t at = 0; at + kTimeLength <= masked.size(); ++at) {
    if (parseUtcTime(std::string_view(masked).substr(at, kTimeLength))) {
      masked.replace(at, kTimeLength, "YYYY-MM-DDThh:mm:ssZ");
      at += kTimeLength - 1;
    }
  }
  return masked;
}

}  // namespace dravik
