// The sensor's name, version and build date, as the trace banner shows them.
// The version follows project(VERSION) in CMakeLists.txt.
#ifndef DRAVIK_RUN_VERSION_H_
#define DRAVIK_RUN_VERSION_H_

#include <string_view>

namespace dravik {

inline constexpr std::string_view kProgramName = "Dravik";
inline constexpr std::string_view kProgramVersion = "3.2";
inline constexpr std::string_view kBuildDate = "18.01.22";

}  // namespace dravik

#endif  // DRAVIK_RUN_VERSION_H_
