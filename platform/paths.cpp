// Path texts shared by every platform.
#include "platform/platform.h"

namespace dravik {

char pathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

bool namesIgnoreCase() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

std::string joinPath(const std::string& directory, const std::string& name) {
  return directory + pathSeparator() + name;
}

std::optional<uint32_t> temporaryWriterId(std::string_view name,
                                          std::string_view base) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() <= base.size() + 1 + kEnd.size() || !name.starts_with(base) ||
      name[base.size()] != '.' || !name.ends_with(kEnd)) {
    return std::nullopt;
  }
  std::string_view digits =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - kEnd.size());
  if (digits.size() > 10 || digits[0] == '0') return std::nullopt;
  uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  if (id > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(id);
}

std::string nativePath(const std::string& windowsPath) {
#ifdef _WIN32
  return windowsPath;
#else
  std::string path = windowsPath;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') ||
       (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
#endif
}

}  // namespace dravik
