// Reading a file line by line through the platform seam: the lines of
// Platform::readLines, handed over one at a time.
#ifndef DRAVIK_PLATFORM_FILE_LINES_H_
#define DRAVIK_PLATFORM_FILE_LINES_H_

#include <functional>
#include <string>

#include "platform/platform.h"

namespace dravik {

// Calls `onLine` for each line of the file, in order. False when the file
// cannot be read (nothing is called then).
bool eachLine(Platform& platform, const std::string& path,
              const std::function<void(const std::string&)>& onLine);

}  // namespace dravik

#endif  // DRAVIK_PLATFORM_FILE_LINES_H_
