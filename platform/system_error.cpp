#include "platform/system_error.h"

#include <cerrno>
#include <string_view>

namespace dravik {
namespace {

struct Reason {
  int code;
  std::string_view words;
};

// The words of `code` in `table`, and its number.
template <size_t N>
std::string textOf(const Reason (&table)[N], int code) {
  for (const Reason& reason : table) {
    if (reason.code == code) {
      return std::string(reason.words) + " (" + std::to_string(code) + ")";
    }
  }
  return "System error (" + std::to_string(code) + ")";
}

#ifndef _WIN32
// The reasons a file can fail to be written or renamed, in glibc's words.
// A table, not a switch: some systems give two names one number.
constexpr Reason kPosixReasons[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {ENAMETOOLONG, "File name too long"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    {EDQUOT, "Disk quota exceeded"},
};
#endif

// Windows' codes, by number, so that the table is the same on every build.
constexpr Reason kWin32Reasons[] = {
    {2, "File not found"},              // ERROR_FILE_NOT_FOUND
    {3, "Path not found"},              // ERROR_PATH_NOT_FOUND
    {4, "Too many open files"},         // ERROR_TOO_MANY_OPEN_FILES
    {5, "Access denied"},               // ERROR_ACCESS_DENIED
    {8, "Not enough memory"},           // ERROR_NOT_ENOUGH_MEMORY
    {19, "Write protected"},            // ERROR_WRITE_PROTECT
    {21, "Device not ready"},           // ERROR_NOT_READY
    {29, "Write fault"},                // ERROR_WRITE_FAULT
    {32, "Sharing violation"},          // ERROR_SHARING_VIOLATION
    {33, "Lock violation"},             // ERROR_LOCK_VIOLATION
    {39, "Disk full"},                  // ERROR_HANDLE_DISK_FULL
    {53, "Network path not found"},     // ERROR_BAD_NETPATH
    {80, "File exists"},                // ERROR_FILE_EXISTS
    {82, "Cannot make the file"},       // ERROR_CANNOT_MAKE
    {112, "Disk full"},                 // ERROR_DISK_FULL
    {123, "Invalid name"},              // ERROR_INVALID_NAME
    {183, "Already exists"},            // ERROR_ALREADY_EXISTS
    {206, "File name too long"},        // ERROR_FILENAME_EXCED_RANGE
    {267, "Not a directory"},           // ERROR_DIRECTORY
    {1224, "File mapped into memory"},  // ERROR_USER_MAPPED_FILE
    {1392, "File corrupt"},             // ERROR_FILE_CORRUPT
};

}  // namespace

#ifndef _WIN32
std::string posixErrorText(int code) { return textOf(kPosixReasons, code); }
#endif

std::string win32ErrorText(int code) { return textOf(kWin32Reasons, code); }

std::string systemErrorText(int code) {
#ifdef _WIN32
  return win32ErrorText(code);
#else
  return posixErrorText(code);
#endif
}

}  // namespace dravik
