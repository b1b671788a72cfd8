// The platform of a Windows process. Paths are taken in the ANSI code page
// (the "A" functions) and every file and the console are written and read
// through the Win32 handles in binary: no C runtime text translation, so a
// line ends with exactly CR LF and no byte ends a file early.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/real_platform.h"
#include "util/lines.h"

namespace dravik {
namespace {

// Writes all of `bytes` to `handle`, retrying short writes; gives up quietly
// on an error (a closed console, a broken pipe).
void writeAll(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(
        std::min<size_t>(bytes.size(), static_cast<size_t>(INT_MAX)));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override { ::CloseHandle(handle_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  // Unbuffered: each line is handed to the system as it is written.
  void writeLine(std::string_view text) override {
    std::string line;
    appendLine(line, text);
    writeAll(handle_, line);
  }

 private:
  HANDLE handle_;
};

}  // namespace

// Standard output is written through its Win32 handle, which has no text
// mode, and a failed write returns an error instead of raising a signal:
// nothing to prepare.
RealPlatform::RealPlatform() = default;

void RealPlatform::writeStandardOutput(std::string_view bytes) {
  writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

std::string RealPlatform::currentDirectory() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()),
                                          buffer.data());
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    // Too small: `length` is the size needed, terminator included.
    buffer.assign(length, '\0');
  }
}

bool RealPlatform::isFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool RealPlatform::readLines(const std::string& path,
                             std::vector<std::string>& lines) {
  lines.clear();
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::string contents;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    contents.append(buffer, got);
  }
  ::CloseHandle(handle);
  if (!ok) return false;
  lines = splitLines(contents);
  return true;
}

std::unique_ptr<OutputFile> RealPlatform::createFile(const std::string& path) {
  HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32OutputFile>(handle);
}

TimeOfDay RealPlatform::timeOfDay() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return TimeOfDay{local.wHour, local.wMinute, local.wSecond};
}

void RealPlatform::sleepMs(int milliseconds) {
  flushOutput();
  ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

void RealPlatform::handleWindowMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

}  // namespace dravik
