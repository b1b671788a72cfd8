// The system's reasons for a failed file operation in fixed English words,
// so that a trace or a plugin's output reads the same whatever language the
// system speaks (strerror and FormatMessage answer in the system's).
#ifndef DRAVIK_PLATFORM_SYSTEM_ERROR_H_
#define DRAVIK_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace dravik {

// The running system's `code` (FileResult::error) as words and number, such
// as "Permission denied (13)"; a number the table does not know is "System
// error (N)".
std::string systemErrorText(int code);

// The table of each system, whichever runs: POSIX's errno values (this
// system's numbering; not on Windows) and Windows' GetLastError() codes.
#ifndef _WIN32
std::string posixErrorText(int code);
#endif
std::string win32ErrorText(int code);

}  // namespace dravik

#endif  // DRAVIK_PLATFORM_SYSTEM_ERROR_H_
