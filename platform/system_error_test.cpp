// The fixed words of the system's reasons: each table's rows, the numbers
// they do not know, and the running system's table.
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace dravik {
namespace {

struct ReasonCase {
  int code;
  std::string text;
};

// The numbers are Linux's, where the tests run.
TEST(SystemErrorTest, PosixReasonsInFixedWords) {
  const ReasonCase cases[] = {
      {EPERM, "Operation not permitted (1)"},
      {ENOENT, "No such file or directory (2)"},
      {EIO, "Input/output error (5)"},
      {EACCES, "Permission denied (13)"},
      {EBUSY, "Device or resource busy (16)"},
      {EXDEV, "Invalid cross-device link (18)"},
      {ENOTDIR, "Not a directory (20)"},
      {EISDIR, "Is a directory (21)"},
      {EMFILE, "Too many open files (24)"},
      {EFBIG, "File too large (27)"},
      {ENOSPC, "No space left on device (28)"},
      {EROFS, "Read-only file system (30)"},
      {ENAMETOOLONG, "File name too long (36)"},
      {ELOOP, "Too many levels of symbolic links (40)"},
      {EDQUOT, "Disk quota exceeded (122)"},
      {0, "System error (0)"},
      {95, "System error (95)"},
      {-1, "System error (-1)"},
  };
  for (const ReasonCase& c : cases) {
    EXPECT_EQ(posixErrorText(c.code), c.text) << c.code;
    EXPECT_EQ(systemErrorText(c.code), c.text) << c.code;
  }
}

TEST(SystemErrorTest, WindowsReasonsInFixedWords) {
  const ReasonCase cases[] = {
      {2, "File not found (2)"},
      {3, "Path not found (3)"},
      {5, "Access denied (5)"},
      {19, "Write protected (19)"},
      {32, "Sharing violation (32)"},
      {33, "Lock violation (33)"},
      {39, "Disk full (39)"},
      {112, "Disk full (112)"},
      {206, "File name too long (206)"},
      {13, "System error (13)"},
      {0, "System error (0)"},
  };
  for (const ReasonCase& c : cases) {
    EXPECT_EQ(win32ErrorText(c.code), c.text) << c.code;
  }
}

}  // namespace
}  // namespace dravik
