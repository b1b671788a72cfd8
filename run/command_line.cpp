#include "run/command_line.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace dravik {

namespace {

// Only the first five arguments are looked at.
constexpr size_t kArgumentsRead = 5;
// Arguments 3 to 5 may select; argument 2 is the block type.
constexpr size_t kFirstSelecting = 2;

// An argument as a usage error names it: in quotes, a control character
// as "?", and at most kShownArgument bytes of it.
std::string named(std::string_view argument) {
  constexpr size_t kShownArgument = 100;
  std::string shown;
  for (char c : argument.substr(0, kShownArgument)) {
    unsigned char byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
  }
  if (argument.size() > kShownArgument) shown += "...";
  return "argument \"" + shown + "\"";
}

// A block type of kBlockTypes, its comma and, optionally, "NoChk".
bool isTypeArgument(std::string_view argument) {
  for (const BlockType& type : kBlockTypes) {
    if (!argument.starts_with(type.name)) continue;
    std::string_view after = argument.substr(type.name.size());
    return after == "," || after == ",NoChk";
  }
  return false;
}

}  // namespace

std::string strictArgumentMistake(const std::vector<std::string>& arguments) {
  const std::string& profile = arguments.front();
  // A blank would move the type and the rest in the shared reading.
  if (profile.empty() ||
      std::any_of(profile.begin(), profile.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ';
      })) {
    return named(profile) + ": use a profile's file name without blanks";
  }
  if (arguments.size() < 2) return "no block type given";
  // The watch argument, once at most: its mistake, or empty.
  bool watch = false;
  auto watchMistake = [&](const std::string& argument) {
    if (watch) return named(argument) + ": use one Watch or Watch=MINUTES only";
    if (argument != kWatchArgument &&
        !watchMinutesOf(
            std::string_view(argument).substr(kWatchArgument.size() + 1))) {
      return named(argument) + ": use Watch or Watch=0 to " +
             std::to_string(kMaxWatchMinutes);
    }
    watch = true;
    return std::string();
  };
  auto isWatch = [](const std::string& argument) {
    return argument == kWatchArgument ||
           argument.starts_with(std::string(kWatchArgument) + "=");
  };
  if (arguments[1] == std::string(kStationType) + ",") {
    for (size_t i = 2; i < arguments.size(); ++i) {
      if (!isWatch(arguments[i])) {
        return named(arguments[i]) +
               ": the station (CPU,) takes Watch or Watch=MINUTES only";
      }
      std::string mistake = watchMistake(arguments[i]);
      if (!mistake.empty()) return mistake;
    }
    return std::string();
  }
  if (!isTypeArgument(arguments[1])) {
    return named(arguments[1]) +
           ": use TYPE, or TYPE,NoChk with TYPE one of OB FB FC DB SFB SFC "
           "SDB";
  }
  bool blocks = false;
  for (size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with(kBlocksKey)) {
      if (blocks) return named(argument) + ": use one Blocks=LIST only";
      if (!BlockSelection::parse(
              std::string_view(argument).substr(kBlocksKey.size()))) {
        return named(argument) +
               ": use Blocks= and block numbers or ranges from 0 to 65535, "
               "such as Blocks=1-49,200";
      }
      blocks = true;
    } else if (isWatch(argument)) {
      std::string mistake = watchMistake(argument);
      if (!mistake.empty()) return mistake;
    } else {
      return named(argument) + ": use Blocks=LIST, Watch or Watch=MINUTES";
    }
  }
  return std::string();
}

std::string joinArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (size_t i = 0; i < arguments.size() && i < kArgumentsRead; ++i) {
    if (arguments[i].empty()) continue;
    joined = trim(joined + " " + arguments[i]);
  }
  return joined;
}

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine request;
  request.firstArgument = arguments.empty() ? std::string() : arguments[0];
  request.parameterText = joinArguments(arguments);
  request.noCheck = request.parameterText.find(",NoChk") != std::string::npos;
  request.traceRequested =
      request.parameterText.find("Profiler.Prf") != std::string::npos;

  std::string text = request.cutText();
  size_t blank = text.find(' ');
  // Positions count from 1: the rest starts after the blank.
  request.rest = std::string(fromCharacter(text, blank + 2, 99));
  request.secondField = std::string(upTo(request.rest, " "));
  size_t comma = request.rest.find(',');
  request.blockType =
      surveyedTypeOf(comma == std::string::npos
                         ? std::string_view()
                         : std::string_view(request.rest).substr(0, comma));
  request.station = request.blockType.text == kStationType;
  request.selection = readBlockSelection(arguments);
  const WatchReading watch = readWatch(arguments);
  request.watch = watch.minutes.has_value();
  request.watchMinutes = watch.minutes.value_or(0);
  request.watchValid = watch.valid;
  return request;
}

WatchReading readWatch(const std::vector<std::string>& arguments) {
  WatchReading reading;
  size_t count = std::min(arguments.size(), kArgumentsRead);
  for (size_t i = kFirstSelecting; i < count; ++i) {
    std::string text = trim(arguments[i]);
    std::string word = text.substr(0, std::min(text.find('='), text.size()));
    if (asciiLower(word) != asciiLower(kWatchArgument)) continue;
    std::optional<int> minutes =
        word.size() == text.size()
            ? std::optional<int>(kDefaultWatchMinutes)
            : watchMinutesOf(std::string_view(text).substr(word.size() + 1));
    if (reading.minutes || !minutes) return {false, std::nullopt};
    reading.minutes = minutes;
  }
  return reading;
}

std::optional<int> watchMinutesOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int minutes = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    minutes = minutes * 10 + (c - '0');
    if (minutes > kMaxWatchMinutes) return std::nullopt;
  }
  return minutes;
}

BlockSelectionReading readBlockSelection(
    const std::vector<std::string>& arguments) {
  BlockSelectionReading reading;
  size_t count = std::min(arguments.size(), kArgumentsRead);
  for (size_t i = 1; i < count; ++i) {
    std::string text = trim(arguments[i]);
    if (i >= kFirstSelecting && text.starts_with(kBlocksKey)) {
      if (reading.selection) return {false, std::nullopt};
      reading.selection = BlockSelection::parse(
          std::string_view(text).substr(kBlocksKey.size()));
      if (!reading.selection) return {false, std::nullopt};
    } else if (text.find(kBlocksKey) != std::string::npos) {
      // In the block type it would change the type; inside another
      // argument it would select nothing.
      return {false, std::nullopt};
    }
  }
  return reading;
}

std::string traceParameterText(const std::string& parameterText,
                               const std::string& profileName) {
  std::string_view text = upTo(parameterText, " #");
  text = upTo(text, " (");
  if (text.starts_with("(Par")) return std::string();
  if (text.starts_with("Profiler.Prf")) {
    return profileName + std::string(fromCharacter(text, 13, 99));
  }
  return std::string(text);
}

}  // namespace dravik
