// The fingerprint taken from Snap7's record: every field in the PLC's
// widths, no byte read beyond a field, the texts escaped.
#include "plc/block_fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/block_fingerprints.h"

namespace dravik {
namespace {

TEST(FingerprintOfTest, TakesEveryFieldInThePlcsWidths) {
  TS7BlockInfo info;
  std::memset(&info, 0, sizeof info);
  info.BlkType = 0x41;
  info.BlkNumber = 10;
  info.LoadSize = 1116;
  info.MC7Size = 1024;
  info.LocalData = 0;
  info.SBBLength = 20;
  info.CheckSum = 0x1A2B;
  info.Version = 1;
  info.BlkLang = 5;
  info.BlkFlags = 1;
  std::strcpy(info.CodeDate, "2026/12/14");
  std::strcpy(info.IntfDate, "2026/12/14");
  std::strcpy(info.Author, "ACME");
  std::strcpy(info.Header, "RECIPE");
  EXPECT_EQ(fingerprintOf(info), recipeFingerprint());
}

TEST(FingerprintOfTest, ReadsNoByteBeyondTheFieldsAndEscapesTexts) {
  TS7BlockInfo info;
  std::memset(&info, 'Z', sizeof info);
  info.LoadSize = -1;  // 0xFFFFFFFF from the PLC
  info.MC7Size = 0x12345;
  info.LocalData = 0xFFFF;
  info.SBBLength = 0x10002;
  info.CheckSum = 0xFFFF;
  info.Version = 0x1FF;
  info.BlkLang = 0x100;
  info.BlkFlags = 255;
  // No terminator anywhere: the dates fill their arrays, the texts are the
  // eight bytes the PLC sent and the ninth is not read.
  std::memcpy(info.Author, "A<B>\x01\0\0", 7);
  std::memcpy(info.Family, "12345678", 8);
  std::memcpy(info.Header, "\0\0\0\0\0\0\0\x80", 8);
  BlockFingerprint f = fingerprintOf(info);
  EXPECT_EQ(f.loadSize, 4294967295u);
  EXPECT_EQ(f.mc7Size, 0x2345);
  EXPECT_EQ(f.localData, 65535);
  EXPECT_EQ(f.sbbLength, 2);
  EXPECT_EQ(f.checksum, 0xFFFF);
  EXPECT_EQ(f.version, 255);
  EXPECT_EQ(f.language, 0);
  EXPECT_EQ(f.flags, 255);
  EXPECT_EQ(f.codeDate, "ZZZZZZZZZZZ");
  EXPECT_EQ(f.interfaceDate, "ZZZZZZZZZZZ");
  EXPECT_EQ(f.author, "A\\x3CB\\x3E\\x01\\x00\\x00Z");
  EXPECT_EQ(f.family, "12345678");
  EXPECT_EQ(f.name, "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x80");
}

}  // namespace
}  // namespace dravik
