#include "run/installation.h"

#include <array>

#include "util/text.h"

namespace dravik {
namespace {

// Custom-sensor directories of a monitor installation, tried in this order
// below its root.
constexpr std::array<std::string_view, 6> kCandidates = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

}  // namespace

std::optional<OutputStyle> installationStyle(Platform& platform,
                                             const std::string& directory) {
  // A root file can bring a NUL into a candidate; the system would cut the
  // path there and name some other file as style file, profile and trace.
  if (directory.find('\0') != std::string::npos) return std::nullopt;
  std::string styleFile = joinPath(directory, std::string(kStyleFileName));
  std::vector<std::string> lines;
  if (!platform.isFile(styleFile) || !platform.readLines(styleFile, lines)) {
    return std::nullopt;
  }
  std::string style = lines.empty() ? std::string() : trim(lines.front());
  if (style == "Statistic") return OutputStyle::Statistic;
  if (style == "Context") return OutputStyle::Context;
  return OutputStyle::Xml;
}

InstallationSearch findInstallation(Platform& platform) {
  std::string workingDirectory = platform.currentDirectory();
  if (std::optional<OutputStyle> style =
          installationStyle(platform, workingDirectory)) {
    return {Installation{workingDirectory, *style}, {}};
  }

  std::string rootFile = nativePath(std::string(kRootFile));
  if (!platform.isFile(rootFile)) {
    return {std::nullopt,
            "Error 1002: File \"" + std::string(kRootFile) + "\" not found"};
  }
  // A root file that cannot be read, or holds no line, names no root.
  std::vector<std::string> lines;
  platform.readLines(rootFile, lines);
  if (lines.empty() || lines.back().find(':') == std::string::npos) {
    return {std::nullopt,
            "Error 1003: Invalid Path within Prtg_Path.Txt found"};
  }
  std::string monitorRoot = lines.back();
  if (monitorRoot.back() != '\\') monitorRoot += '\\';

  for (std::string_view candidate : kCandidates) {
    std::string directory = nativePath(monitorRoot + std::string(candidate));
    if (installationStyle(platform, directory) == OutputStyle::Xml) {
      return {Installation{directory, OutputStyle::Xml}, {}};
    }
  }
  return {std::nullopt, "Error 1004: Invalid Starting-Path - "};
}

std::optional<Installation> locateInstallation(Platform& console) {
  InstallationSearch search = findInstallation(console);
  if (!search.installation) {
    makeResultDocument(OutputStyle::Xml, console)
        ->fail(Condition(ConditionKind::Installation, search.failure));
  }
  return search.installation;
}

}  // namespace dravik
