#include "platform/file_lines.h"

#include <vector>

namespace dravik {

bool eachLine(Platform& platform, const std::string& path,
              const std::function<void(const std::string&)>& onLine) {
  std::vector<std::string> lines;
  if (!platform.readLines(path, lines)) return false;
  for (const std::string& line : lines) onLine(line);
  return true;
}

}  // namespace dravik
