// The installation directory, which holds the profiles and the trace file,
// and the output style it is set up for.
#ifndef DRAVIK_RUN_INSTALLATION_H_
#define DRAVIK_RUN_INSTALLATION_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "report/result_document.h"

namespace dravik {

// A directory is an installation when it holds this regular file; its first
// line, trimmed, names the style ("Statistic", "Context", else Xml).
inline constexpr std::string_view kStyleFileName = "Dravik.Style";

// The file that names the monitor's root when the working directory is no
// installation, as the monitor writes it on Windows.
inline constexpr std::string_view kRootFile = "C:\\Prtg_Path.Txt";

// The style of the installation at `directory`, or nothing when it is none.
std::optional<OutputStyle> installationStyle(Platform& platform,
                                             const std::string& directory);

// The installation a run works in: the directory of the profiles and the
// trace file, and the style of its documents.
struct Installation {
  std::string directory;
  OutputStyle style = OutputStyle::Xml;
};

// The installation a run finds, or why it finds none.
struct InstallationSearch {
  std::optional<Installation> installation;
  // Without an installation: Error 1002, 1003 or 1004, such as "Error
  // 1002: File "C:\Prtg_Path.Txt" not found".
  std::string failure;
};

// The working directory when it is an installation, else the first
// candidate below the monitor's root that the root file names. Writes
// nothing.
InstallationSearch findInstallation(Platform& platform);

// findInstallation, and when no installation was found the complete error
// document of its failure, in the Xml style, written to `console`.
std::optional<Installation> locateInstallation(Platform& console);

}  // namespace dravik

#endif  // DRAVIK_RUN_INSTALLATION_H_
