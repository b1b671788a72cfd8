// The SZL decoders: the answers of a real CPU (the CPU 315-2 PN/DP whose
// answers Snap7's server keeps) to what they decode to, made records for
// each mode class, key position and H CPU, and every shape of answer that
// must be refused.
#include "plc/szl_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "plc/diagnostic_events.h"
#include "testing/szl_answers.h"

namespace dravik {
namespace {

// SZL-ID 0x0124: the last mode transition, STARTUP to RUN.
const Bytes kCpu315LastTransition = {
    0x00, 0x14, 0x00, 0x01, 0x43, 0x02, 0xFF, 0x68, 0xC7, 0x00, 0x00, 0x00,
    0x08, 0x14, 0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x38, 0x86};

// SZL-ID 0x0024: four mode transitions.
const Bytes kCpu315Transitions = {
    0x00, 0x14, 0x00, 0x04, 0x43, 0x02, 0xFF, 0x68, 0xC7, 0x00, 0x00, 0x00,
    0x08, 0x14, 0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x38, 0x86,
    0x43, 0x01, 0xFF, 0x46, 0xC7, 0x72, 0x43, 0x04, 0x08, 0x14, 0x77, 0x14,
    0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x29, 0x66, 0x43, 0x04, 0xFF, 0x84,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x02, 0x04, 0x23,
    0x52, 0x13, 0x90, 0x16, 0x43, 0x02, 0xFF, 0x68, 0xC7, 0x00, 0x00, 0x00,
    0x08, 0x14, 0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x51, 0x21, 0x88, 0x56};

// ---------------------------------------------------------------------------

TEST(SzlRealAnswerTest, TheCpu315sCurrentModeIsRun) {
  auto decoded = decodeOperatingMode(asClientReturns(kCpu315Mode));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 1u);
  const OperatingMode& mode = decoded.value()[0];
  EXPECT_EQ(mode.eventId, 0x5144);
  EXPECT_EQ(mode.recordClass, ModeRecordClass::Current);
  EXPECT_EQ(mode.ae, 0xFF);
  EXPECT_EQ(mode.modeId, 8u);
  EXPECT_FALSE(mode.previousModeId.has_value());
  EXPECT_EQ(mode.mode, CpuMode::Run);
  EXPECT_EQ(cpuModeText(mode.mode), "RUN");
}

TEST(SzlRealAnswerTest, TheCpu315sTransitionsReadInTheTransitionLayout) {
  auto last = decodeOperatingMode(asClientReturns(kCpu315LastTransition));
  ASSERT_TRUE(last.ok()) << last.error();
  ASSERT_EQ(last.value().size(), 1u);
  EXPECT_EQ(last.value()[0].recordClass, ModeRecordClass::Transition);
  EXPECT_EQ(last.value()[0].mode, CpuMode::Run);
  EXPECT_EQ(last.value()[0].previousModeId, 6u);

  auto all = decodeOperatingMode(asClientReturns(kCpu315Transitions));
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all.value().size(), 4u);
  // STARTUP to RUN, STOP to STARTUP, RUN to STOP, STARTUP to RUN.
  const CpuMode expected[] = {CpuMode::Run, CpuMode::Startup, CpuMode::Stop,
                              CpuMode::Run};
  const unsigned previous[] = {6, 4, 8, 6};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all.value()[i].mode, expected[i]) << i;
    EXPECT_EQ(all.value()[i].previousModeId, previous[i]) << i;
  }
  EXPECT_EQ(all.value()[1].eventId, 0x4301);
  EXPECT_EQ(all.value()[1].modeId, 6u);
  EXPECT_EQ(cpuModeIdText(all.value()[1].modeId), "STARTUP (warm restart)");
}

TEST(SzlRealAnswerTest, TheCpu315sProtection) {
  auto decoded = decodeProtection(asClientReturns(kCpu315Protection));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 1u);
  const ProtectionRecord& p = decoded.value()[0];
  EXPECT_FALSE(p.hCpu.has_value());
  EXPECT_EQ(p.switchLevel, 1);
  EXPECT_EQ(p.parameterLevel, 0);
  EXPECT_EQ(p.validLevel, 1);
  EXPECT_EQ(keySwitchText(p.keySwitch), "RUN-P");
  EXPECT_EQ(startupSwitchText(p.startupSwitch), "undefined");
  EXPECT_EQ(p.reserved, 0);
  EXPECT_EQ(p.checksumsId, 0x5656);
  EXPECT_TRUE(p.checksumsValid());
  EXPECT_EQ(checksumPairText(p.hardwareChecksum1, p.hardwareChecksum2),
            "01107B33");
  EXPECT_EQ(checksumPairText(p.programChecksum1, p.programChecksum2),
            "0002F475");
}

TEST(SzlRealAnswerTest, TheCpu315sIdentification) {
  auto decoded =
      decodeModuleIdentification(asClientReturns(kCpu315Identification));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  struct Expected {
    uint16_t index;
    const char* orderNumber;
    uint16_t moduleType;
    const char* version;
  };
  const Expected expected[] = {
      {kModuleIdentity, "6ES7 315-2EH14-0AB0", 0x00C0, "4"},
      {kBasicHardwareIdentity, "6ES7 315-2EH14-0AB0", 0x00C0, "4"},
      {kBasicFirmwareIdentity, "", 0x00C0, "V3.2.6"},
      {kBootLoaderIdentity, "Boot Loader", 0x0000, "A32.9.9"},
  };
  ASSERT_EQ(decoded.value().size(), std::size(expected));
  for (const Expected& e : expected) {
    const ModuleIdentification* found =
        findIdentification(decoded.value(), e.index);
    ASSERT_NE(found, nullptr) << e.index;
    EXPECT_EQ(found->orderNumber, e.orderNumber) << e.index;
    EXPECT_EQ(found->moduleType, e.moduleType) << e.index;
    EXPECT_EQ(found->version, e.version) << e.index;
  }
  EXPECT_EQ(findIdentification(decoded.value(), 0x0002), nullptr);
}

TEST(SzlRealAnswerTest, TheCpu315sComponents) {
  auto decoded =
      decodeComponentIdentification(asClientReturns(kCpu315Components));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  struct Expected {
    uint16_t index;
    const char* text;
  };
  const Expected expected[] = {
      {kComponentSystemName, "SNAP7-SERVER"},
      {kComponentModuleName, "CPU 315-2 PN/DP"},
      {kComponentPlantDesignation, ""},
      {kComponentCopyright, "Original Siemens Equipment"},
      {kComponentSerialNumber, "S C-C2UR28922012"},
      {kComponentModuleTypeName, "CPU 315-2 PN/DP"},
      {kComponentMemoryCardSerialNumber, "MMC 267FF11F"},
      // Manufacturer 0x002A (Siemens), profile 0xF600, type 0x0001: no text.
      {kComponentManufacturerProfile, ""},
      {kComponentOemIdentification, ""},
      {kComponentLocationDesignation, ""},
  };
  ASSERT_EQ(decoded.value().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].index);
    EXPECT_EQ(decoded.value()[i].index, expected[i].index);
    EXPECT_EQ(decoded.value()[i].text, expected[i].text);
    const ComponentIdentification* found =
        findComponent(decoded.value(), expected[i].index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &decoded.value()[i]);
  }
  EXPECT_EQ(findComponent(decoded.value(), 0x0006), nullptr);
  EXPECT_EQ(findComponent(decoded.value(), 0x0000), nullptr);
}

// ---------------------------------------------------------------------------

TEST(OperatingModeTest, EachClassPlacesAndNumbersTheMode) {
  struct Case {
    uint16_t eventId;
    uint8_t bzuId;
    ModeRecordClass recordClass;
    unsigned modeId;
    int previousModeId;  // -1: none
    CpuMode mode;
  };
  const Case cases[] = {
      // Transitions: the low four bits are the mode, the high four the
      // previous one.
      {0x4301, 0x46, ModeRecordClass::Transition, 6, 4, CpuMode::Startup},
      {0x4302, 0x58, ModeRecordClass::Transition, 8, 5, CpuMode::Run},
      {0x4304, 0x84, ModeRecordClass::Transition, 4, 8, CpuMode::Stop},
      {0x4305, 0x8A, ModeRecordClass::Transition, 0xA, 8, CpuMode::Hold},
      {0x4520, 0x8D, ModeRecordClass::Transition, 0xD, 8, CpuMode::Defect},
      {0x43E8, 0xC9, ModeRecordClass::Transition, 9, 0xC,
       CpuMode::RunRedundant},
      {0x4FFF, 0x1B, ModeRecordClass::Transition, 0xB, 1, CpuMode::LinkUp},
      {0x4000, 0xBC, ModeRecordClass::Transition, 0xC, 0xB, CpuMode::Update},
      {0x4300, 0x80, ModeRecordClass::Transition, 0, 8, CpuMode::Unknown},
      {0x4300, 0x07, ModeRecordClass::Transition, 7, 0, CpuMode::Startup},
      // Current modes: the whole byte is the mode.
      {0x5144, 0x08, ModeRecordClass::Current, 8, -1, CpuMode::Run},
      {0x5144, 0x04, ModeRecordClass::Current, 4, -1, CpuMode::Stop},
      {0x5144, 0x03, ModeRecordClass::Current, 3, -1, CpuMode::Stop},
      {0x5000, 0x01, ModeRecordClass::Current, 1, -1, CpuMode::Stop},
      {0x5144, 0x05, ModeRecordClass::Current, 5, -1, CpuMode::Startup},
      {0x5144, 0x06, ModeRecordClass::Current, 6, -1, CpuMode::Startup},
      {0x5144, 0x0A, ModeRecordClass::Current, 0xA, -1, CpuMode::Hold},
      {0x5144, 0x0D, ModeRecordClass::Current, 0xD, -1, CpuMode::Defect},
      {0x5FFF, 0x09, ModeRecordClass::Current, 9, -1, CpuMode::RunRedundant},
      {0x5144, 0x0E, ModeRecordClass::Current, 0xE, -1, CpuMode::SelfTest},
      {0x5144, 0x0F, ModeRecordClass::Current, 0xF, -1, CpuMode::NoPower},
      {0x5144, 0x00, ModeRecordClass::Current, 0, -1, CpuMode::Unknown},
      // A byte a transition would read as RUN is no mode of the table here.
      {0x5144, 0x58, ModeRecordClass::Current, 0x58, -1, CpuMode::Unknown},
      {0x5144, 0xFF, ModeRecordClass::Current, 0xFF, -1, CpuMode::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.eventId << " " << int{c.bzuId});
    auto decoded =
        decodeOperatingMode(answer(20, 1, modeRecord(c.eventId, c.bzuId)));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const OperatingMode& mode = decoded.value().at(0);
    EXPECT_EQ(mode.eventId, c.eventId);
    EXPECT_EQ(mode.bzuId, c.bzuId);
    EXPECT_EQ(mode.recordClass, c.recordClass);
    EXPECT_EQ(mode.modeId, c.modeId);
    if (c.previousModeId < 0) {
      EXPECT_FALSE(mode.previousModeId.has_value());
    } else {
      EXPECT_EQ(mode.previousModeId, static_cast<unsigned>(c.previousModeId));
    }
    EXPECT_EQ(mode.mode, c.mode);
  }
}

TEST(OperatingModeTest, TheModesTextsAndStableValues) {
  struct Case {
    CpuMode mode;
    int value;
    const char* text;
  };
  const Case cases[] = {
      {CpuMode::Unknown, 0, "UNKNOWN"},
      {CpuMode::Stop, 1, "STOP"},
      {CpuMode::Startup, 2, "STARTUP"},
      {CpuMode::Run, 3, "RUN"},
      {CpuMode::Hold, 4, "HOLD"},
      {CpuMode::Defect, 5, "DEFECT"},
      {CpuMode::RunRedundant, 6, "RUN-REDUNDANT"},
      {CpuMode::LinkUp, 7, "LINK-UP"},
      {CpuMode::Update, 8, "UPDATE"},
      {CpuMode::SelfTest, 9, "SELFTEST"},
      {CpuMode::NoPower, 10, "NO POWER"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.mode), c.value) << c.text;
    EXPECT_EQ(cpuModeText(c.mode), c.text);
  }
  EXPECT_EQ(cpuModeText(static_cast<CpuMode>(11)), "UNKNOWN");
  EXPECT_EQ(cpuModeIdText(1), "STOP (update)");
  EXPECT_EQ(cpuModeIdText(9), "RUN-R (redundant mode)");
  EXPECT_EQ(cpuModeIdText(0), "unknown");
  EXPECT_EQ(cpuModeIdText(0x10), "unknown");
  EXPECT_EQ(cpuModeOfId(0x18), CpuMode::Unknown);
}

TEST(OperatingModeTest, RefusesAnEventIdOfAnotherClass) {
  for (uint16_t eventId : {0x0000, 0x1001, 0x3FFF, 0x6000, 0x9001, 0xFFFF}) {
    auto decoded =
        decodeOperatingMode(answer(20, 1, modeRecord(eventId, 0x08)));
    ASSERT_FALSE(decoded.ok()) << eventId;
  }
  EXPECT_EQ(
      decodeOperatingMode(answer(20, 1, modeRecord(0x6000, 0x08))).error(),
      "record 1: event ID 0x6000 is neither a mode transition (0x4xxx) "
      "nor a current mode (0x5xxx)");
  // The second record decides too.
  EXPECT_EQ(
      decodeOperatingMode(
          answer(20, 2, concat({modeRecord(0x5144, 8), modeRecord(0x3102, 8)})))
          .error(),
      "record 2: event ID 0x3102 is neither a mode transition (0x4xxx) "
      "nor a current mode (0x5xxx)");
}

// ---------------------------------------------------------------------------

TEST(ProtectionTest, KeyAndStartupSwitchPositions) {
  struct Case {
    uint16_t keySwitch;
    const char* keyText;
    uint16_t startupSwitch;
    const char* startupText;
  };
  const Case cases[] = {
      {0, "undefined", 0, "undefined"},
      {1, "RUN", 1, "CRST"},
      {2, "RUN-P", 2, "WRST"},
      {3, "STOP", 3, "unknown"},
      {4, "MRES", 0xFFFF, "unknown"},
      {5, "unknown", 0x0100, "unknown"},
      {0x0101, "unknown", 0, "undefined"},
  };
  for (const Case& c : cases) {
    ProtectionWords words;
    words.keySwitch = c.keySwitch;
    words.startupSwitch = c.startupSwitch;
    auto decoded = decodeProtection(answer(40, 1, protectionRecord(words)));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const ProtectionRecord& p = decoded.value().at(0);
    EXPECT_EQ(p.keySwitch, c.keySwitch);
    EXPECT_EQ(keySwitchText(p.keySwitch), c.keyText);
    EXPECT_EQ(p.startupSwitch, c.startupSwitch);
    EXPECT_EQ(startupSwitchText(p.startupSwitch), c.startupText);
  }
}

TEST(ProtectionTest, LevelsAndTheVersionWordsLittleEndian) {
  ProtectionWords words;
  words.switchLevel = 3;
  words.parameterLevel = 2;
  words.validLevel = 0x0102;
  words.checksumsId = 0;
  auto decoded = decodeProtection(answer(40, 1, protectionRecord(words)));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const ProtectionRecord& p = decoded.value().at(0);
  EXPECT_EQ(p.switchLevel, 3);
  EXPECT_EQ(p.parameterLevel, 2);
  EXPECT_EQ(p.validLevel, 0x0102);
  EXPECT_EQ(p.checksumsId, 0);
  EXPECT_FALSE(p.checksumsValid());
  EXPECT_EQ(p.hardwareChecksum1, 0x1234);
  EXPECT_EQ(p.hardwareChecksum2, 0x5678);
  EXPECT_EQ(p.programChecksum1, 0x9ABC);
  EXPECT_EQ(p.programChecksum2, 0xDEF0);
  EXPECT_EQ(checksumPairText(p.hardwareChecksum1, p.hardwareChecksum2),
            "12345678");
  EXPECT_EQ(checksumPairText(0x0000, 0x000F), "0000000F");
  EXPECT_EQ(checksumPairText(0xFFFF, 0xABCD), "FFFFABCD");
}

TEST(ProtectionTest, AnHSystemAnswersARecordPerCpuAndEachIsKept) {
  ProtectionWords master;
  master.index = 0xF804;  // rack 0, master
  master.keySwitch = 1;
  ProtectionWords standby;
  standby.index = 0xF104;  // rack 1, standby
  standby.keySwitch = 3;
  ProtectionWords rack7;
  rack7.index = 0xFF04;  // rack 7, master
  rack7.keySwitch = 2;
  auto decoded = decodeProtection(
      answer(40, 3,
             concat({protectionRecord(master), protectionRecord(standby),
                     protectionRecord(rack7)})));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 3u);
  struct Expected {
    unsigned rack;
    bool master;
    const char* key;
  };
  const Expected expected[] = {
      {0, true, "RUN"}, {1, false, "STOP"}, {7, true, "RUN-P"}};
  for (size_t i = 0; i < 3; ++i) {
    const ProtectionRecord& p = decoded.value()[i];
    ASSERT_TRUE(p.hCpu.has_value()) << i;
    EXPECT_EQ(p.hCpu->rack, expected[i].rack) << i;
    EXPECT_EQ(p.hCpu->master, expected[i].master) << i;
    EXPECT_EQ(keySwitchText(p.keySwitch), expected[i].key) << i;
  }
}

TEST(ProtectionTest, RefusesARecordOfAnotherIndex) {
  struct Case {
    uint16_t index;
    const char* error;
  };
  const Case cases[] = {
      {0x0005, "record 1: index 0x0005 is not a protection record's (xx04)"},
      {0x0400, "record 1: index 0x0400 is not a protection record's (xx04)"},
      {0x3504,
       "record 1: index byte 0x35 is neither a standard CPU's 00 nor an H "
       "CPU's Fx"},
      {0x0F04,
       "record 1: index byte 0x0F is neither a standard CPU's 00 nor an H "
       "CPU's Fx"},
  };
  for (const Case& c : cases) {
    ProtectionWords words;
    words.index = c.index;
    auto decoded = decodeProtection(answer(40, 1, protectionRecord(words)));
    ASSERT_FALSE(decoded.ok()) << c.index;
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// ---------------------------------------------------------------------------

TEST(ModuleIdentificationTest, OrderNumbersAndVersions) {
  struct Case {
    std::string mlfb;  // filled with blanks to 20 bytes
    uint16_t ausbg1;
    uint16_t ausbg2;
    const char* orderNumber;
    const char* version;
  };
  const Case cases[] = {
      {"6ES7 315-2EH14-0AB0 ", 0x0004, 0x0001, "6ES7 315-2EH14-0AB0", "4"},
      {std::string("\0\0 6ES7 416-5HS06-0AB0", 23).substr(0, 20), 0x0000,
       0xFFFF, "6ES7 416-5HS06-0A", "0"},
      {std::string(20, '\0'), 0x560A, 0x0BFF, "", "V10.11.255"},
      {"", 0x5600, 0x0000, "", "V0.0.0"},
      {"Boot Loader", 0x4120, 0x0909, "Boot Loader", "A32.9.9"},
      {"X", 0x00FF, 0x0000, "X", "255"},
      {"  spaced   inside  ", 0x2003, 0x0206, "spaced   inside", ""},
      {"~!", 0x7603, 0x0206, "~!", ""},
      {std::string("A\0", 2), 0xFF03, 0x0206, "A", ""},
  };
  for (const Case& c : cases) {
    auto decoded = decodeModuleIdentification(
        answer(28, 1, identificationRecord(7, c.mlfb, c.ausbg1, c.ausbg2)));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const ModuleIdentification& id = decoded.value().at(0);
    EXPECT_EQ(id.index, 7);
    EXPECT_EQ(id.orderNumber, c.orderNumber);
    EXPECT_EQ(id.moduleType, 0x00C0);
    EXPECT_EQ(id.ausbg1, c.ausbg1);
    EXPECT_EQ(id.ausbg2, c.ausbg2);
    EXPECT_EQ(id.version, c.version) << c.orderNumber;
  }
}

TEST(ModuleIdentificationTest,
     RefusesUnprintableOrderNumbersAndTwiceGivenIndexes) {
  struct Case {
    Bytes answer;
    const char* error;
  };
  const Case cases[] = {
      {answer(28, 1,
              identificationRecord(1,
                                   std::string("6ES7\0"
                                               "315",
                                               8),
                                   4, 1)),
       "record 1: order number of index 0x0001 holds a byte that is not "
       "printable ASCII"},
      {answer(28, 1, identificationRecord(6, "6ES7\x01", 4, 1)),
       "record 1: order number of index 0x0006 holds a byte that is not "
       "printable ASCII"},
      {answer(28, 1, identificationRecord(6, "\x7F", 4, 1)),
       "record 1: order number of index 0x0006 holds a byte that is not "
       "printable ASCII"},
      {answer(28, 2,
              concat({identificationRecord(1, "A", 4, 1),
                      identificationRecord(0x81, "B\xE9", 4, 1)})),
       "record 2: order number of index 0x0081 holds a byte that is not "
       "printable ASCII"},
      {answer(28, 3,
              concat({identificationRecord(1, "A", 4, 1),
                      identificationRecord(7, "", 0x5603, 0x0206),
                      identificationRecord(1, "A", 4, 1)})),
       "record 3: index 0x0001 is given twice"},
  };
  for (const Case& c : cases) {
    auto decoded = decodeModuleIdentification(c.answer);
    ASSERT_FALSE(decoded.ok()) << c.error;
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// ---------------------------------------------------------------------------

TEST(ComponentIdentificationTest, EachIndexReadsItsTextField) {
  // 32 bytes, none of them zero: a field ends where its length says.
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  struct Case {
    uint16_t index;
    std::string field;  // from the record's byte 2, zero bytes after it
    std::string text;
  };
  const Case cases[] = {
      {kComponentSystemName, full, full.substr(0, 24)},
      {kComponentModuleName, full, full.substr(0, 24)},
      {kComponentPlantDesignation, full, full},
      {kComponentCopyright, full, full.substr(0, 26)},
      {kComponentSerialNumber, full, full.substr(0, 24)},
      {kComponentModuleTypeName, full, full},
      {kComponentMemoryCardSerialNumber, full, full},
      {kComponentLocationDesignation, full, full},
      // No text, whatever the bytes.
      {kComponentManufacturerProfile, full, ""},
      {kComponentOemIdentification, full, ""},
      // An index the list does not name: its layout is not known.
      {0x0000, full, ""},
      {0x0006, full, ""},
      {0x000C, full, ""},
      {0xFFFF, full, ""},
      // Up to the first zero byte; blanks at the end removed, nowhere else.
      {kComponentModuleName, std::string("CPU 315\0junk", 12), "CPU 315"},
      {kComponentModuleName, "CPU 315      ", "CPU 315"},
      {kComponentModuleName, std::string("AB  \0CD  ", 9), "AB"},
      {kComponentModuleName, "  AB  CD", "  AB  CD"},
      {kComponentModuleName, "AB\t", "AB\t"},
      {kComponentModuleName, std::string(24, ' '), ""},
      {kComponentModuleName, "", ""},
      {kComponentModuleName, std::string("\0ABC", 4), ""},
      // Blanks up to the field's end, text after it: the text is not read.
      {kComponentSerialNumber, std::string(24, ' ') + "SERIAL", ""},
      // Every byte kept as it came: a caller escapes them.
      {kComponentLocationDesignation, "Halle \xE9<3>|\x01\x7F\xFF",
       "Halle \xE9<3>|\x01\x7F\xFF"},
  };
  for (const Case& c : cases) {
    auto decoded = decodeComponentIdentification(
        answer(34, 1, componentRecord(c.index, c.field)));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded.value().size(), 1u);
    EXPECT_EQ(decoded.value()[0].index, c.index);
    EXPECT_EQ(decoded.value()[0].text, c.text) << c.index << " " << c.field;
  }
}

TEST(ComponentIdentificationTest, RefusesOtherLengthsAndTwiceGivenIndexes) {
  struct Case {
    Bytes answer;
    const char* error;
  };
  const Bytes name = componentRecord(kComponentModuleName, "CPU 315-2 PN/DP");
  const Case cases[] = {
      {answer(33, 1, Bytes(name.begin(), name.end() - 1)),
       "record length 33 is not the 34 bytes of a component identification "
       "record"},
      {answer(35, 1, concat({name, {0x00}})),
       "record length 35 is not the 34 bytes of a component identification "
       "record"},
      {answer(28, 1, identificationRecord(1, "6ES7", 4, 1)),
       "record length 28 is not the 34 bytes of a component identification "
       "record"},
      {answer(17, 2, name),
       "record length 17 is not the 34 bytes of a component identification "
       "record"},
      {answer(34, 2, concat({name, name})),
       "record 2: index 0x0002 is given twice"},
      {answer(34, 3,
              concat({componentRecord(kComponentManufacturerProfile, ""), name,
                      componentRecord(kComponentManufacturerProfile, "x")})),
       "record 3: index 0x0009 is given twice"},
      {answer(34, 2, name),
       "answer promises 2 records of 34 bytes but holds 34 bytes after its "
       "header"},
  };
  for (const Case& c : cases) {
    auto decoded = decodeComponentIdentification(c.answer);
    ASSERT_FALSE(decoded.ok()) << c.error;
    EXPECT_EQ(decoded.error(), c.error);
  }
  // The other decoders refuse the component records.
  const Bytes components = asClientReturns(kCpu315Components);
  EXPECT_EQ(decodeOperatingMode(components).error(),
            "record length 34 is not the 20 bytes of an operating-mode record");
  EXPECT_EQ(decodeProtection(components).error(),
            "record length 34 is not the 40 bytes of a protection record");
  EXPECT_EQ(decodeModuleIdentification(components).error(),
            "record length 34 is not the 28 bytes of an identification record");
}

// ---------------------------------------------------------------------------
// The shape of an answer, which every decoder checks before its records.

TEST(SzlAnswerShapeTest, RefusesAnswersWhoseHeaderLies) {
  struct Case {
    const char* name;
    Bytes answer;
    const char* error;
  };
  const Bytes record = modeRecord(0x5144, 0x08);
  const Case cases[] = {
      {"empty", {}, "answer of 0 bytes is shorter than its 4-byte header"},
      {"three bytes",
       {0x14, 0x00, 0x01},
       "answer of 3 bytes is shorter than its 4-byte header"},
      {"zero record length", answer(0, 1, record), "record length is 0"},
      {"zero record length, no record", answer(0, 0, {}), "record length is 0"},
      {"no record", answer(20, 0, {}), "answer holds no record"},
      {"no record but bytes", answer(20, 0, record), "answer holds no record"},
      {"one record fewer than counted", answer(20, 2, record),
       "answer promises 2 records of 20 bytes but holds 20 bytes after its "
       "header"},
      {"a record cut short",
       answer(20, 1, Bytes(record.begin(), record.end() - 1)),
       "answer promises 1 record of 20 bytes but holds 19 bytes after its "
       "header"},
      {"every count", answer(20, 0xFFFF, record),
       "answer promises 65535 records of 20 bytes but holds 20 bytes after "
       "its header"},
      {"every count and length", answer(0xFFFF, 0xFFFF, record),
       "answer promises 65535 records of 65535 bytes but holds 20 bytes "
       "after its header"},
      {"a longer record than there are bytes", answer(0xFFFF, 1, record),
       "answer promises 1 record of 65535 bytes but holds 20 bytes after its "
       "header"},
      {"a byte after the records", answer(20, 1, concat({record, {0x00}})),
       "answer holds 1 byte after its 1 record of 20 bytes"},
      {"a record more than counted", answer(20, 1, concat({record, record})),
       "answer holds 20 bytes after its 1 record of 20 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readSzlAnswer(c.answer);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
    // Each decoder refuses it for the same reason.
    EXPECT_EQ(decodeOperatingMode(c.answer).error(), c.error);
    EXPECT_EQ(decodeProtection(c.answer).error(), c.error);
    EXPECT_EQ(decodeModuleIdentification(c.answer).error(), c.error);
    EXPECT_EQ(decodeComponentIdentification(c.answer).error(), c.error);
  }
}

TEST(SzlAnswerShapeTest, EachDecoderTakesOnlyItsRecordLength) {
  struct Case {
    const char* name;
    uint16_t length;
    uint16_t count;
    const char* modeError;
    const char* protectionError;
    const char* identificationError;
  };
  const Case cases[] = {
      {"mode", 20, 2, nullptr,
       "record length 20 is not the 40 bytes of a protection record",
       "record length 20 is not the 28 bytes of an identification record"},
      {"protection", 40, 1,
       "record length 40 is not the 20 bytes of an operating-mode record",
       nullptr,
       "record length 40 is not the 28 bytes of an identification record"},
      {"identification", 28, 1,
       "record length 28 is not the 20 bytes of an operating-mode record",
       "record length 28 is not the 40 bytes of a protection record", nullptr},
      {"one byte short", 19, 1,
       "record length 19 is not the 20 bytes of an operating-mode record",
       "record length 19 is not the 40 bytes of a protection record",
       "record length 19 is not the 28 bytes of an identification record"},
      {"half length, twice the count", 10, 4,
       "record length 10 is not the 20 bytes of an operating-mode record",
       "record length 10 is not the 40 bytes of a protection record",
       "record length 10 is not the 28 bytes of an identification record"},
  };
  // Records of each kind whose bytes decode whatever length is claimed.
  ProtectionWords words;
  const Bytes body = concat({modeRecord(0x5144, 8), modeRecord(0x5144, 8)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes records;
    if (std::string(c.name) == "protection") {
      records = protectionRecord(words);
    } else if (std::string(c.name) == "identification") {
      records = identificationRecord(1, "6ES7", 4, 1);
    } else {
      records = Bytes(body.begin(), body.begin() + c.length * c.count);
    }
    const Bytes bytes = answer(c.length, c.count, records);
    ASSERT_TRUE(readSzlAnswer(bytes).ok()) << readSzlAnswer(bytes).error();
    auto mode = decodeOperatingMode(bytes);
    auto protection = decodeProtection(bytes);
    auto identification = decodeModuleIdentification(bytes);
    EXPECT_EQ(mode.ok(), c.modeError == nullptr);
    EXPECT_EQ(protection.ok(), c.protectionError == nullptr);
    EXPECT_EQ(identification.ok(), c.identificationError == nullptr);
    if (c.modeError) {
      EXPECT_EQ(mode.error(), c.modeError);
    }
    if (c.protectionError) {
      EXPECT_EQ(protection.error(), c.protectionError);
    }
    if (c.identificationError) {
      EXPECT_EQ(identification.error(), c.identificationError);
    }
  }
}

TEST(SzlAnswerShapeTest, CutsTheRecordsWhereTheHeaderSays) {
  const Bytes bytes = answer(3, 2, {1, 2, 3, 4, 5, 6});
  auto read = readSzlAnswer(bytes);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().recordLength, 3);
  ASSERT_EQ(read.value().records.size(), 2u);
  EXPECT_EQ(read.value().records[0].data(), bytes.data() + 4);
  EXPECT_EQ(read.value().records[1].data(), bytes.data() + 7);
  EXPECT_EQ(read.value().records[1].size(), 3u);
}

TEST(SzlAnswerShapeTest, AHeaderLeftInThePlcsByteOrderIsRefused) {
  // What the PLC sent, before the client turned the header around: on a
  // little-endian host its LENTHDR of 20 reads 5120 and its one record 256.
  if constexpr (std::endian::native == std::endian::little) {
    auto read = readSzlAnswer(kCpu315Mode);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "answer promises 256 records of 5120 bytes but holds 20 bytes "
              "after its header");
  } else {
    GTEST_SKIP() << "the PLC's byte order is the host's";
  }
}

// ---------------------------------------------------------------------------
// Answers captured on the wire between Snap7's client and dravik-plcsim
// (--station mode=stop,key=mres,startup=crst,program=1234:ABCD,h-cpus=2,
// refuse=0232), each from LENTHDR on, and the values Wireshark's S7
// dissector (tshark 4.0.17, Debian 12) decodes from the same bytes. tshark
// decodes 0x0132 but not 0x0232, which holds the same record.

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(
        static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(SzlWiresharkTest, TheCapturedModeDecodesAsWiresharkDecodesIt) {
  // tshark: ereig 0x5144, ae 0xff, "bzu-id: 0x04, Requested mode: STOP
  // (internal), Previous mode: Unknown". It reads bzu-id in the transition
  // layout whatever the class of ereig; for a current mode the two agree
  // as long as the high four bits are 0, as every current mode's are.
  auto decoded = decodeOperatingMode(
      asClientReturns(fromHex("001400015144ff040000000000000000261216053544000"
                              "4")));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const OperatingMode& mode = decoded.value().at(0);
  EXPECT_EQ(mode.eventId, 0x5144);
  EXPECT_EQ(mode.ae, 0xFF);
  EXPECT_EQ(mode.bzuId, 0x04);
  EXPECT_EQ(cpuModeIdText(mode.modeId), "STOP (internal)");
  EXPECT_EQ(mode.mode, CpuMode::Stop);
}

TEST(SzlWiresharkTest, TheCapturedProtectionDecodesAsWiresharkDecodesIt) {
  // tshark, for each record: Index 0xf804 (then 0xf104), key 1, param 0,
  // real 1, bart_sch MRES (4), crst_wrst CRST (1), ken_f 0x0000, ken_rel
  // 0x5656, ken_ver1_hw 0x0110, ken_ver2_hw 0x7b33, ken_ver1_awp 0x1234,
  // ken_ver2_awp 0xabcd: it too reads the four version words
  // little-endian. It does not break the index down into rack and master.
  const std::string record =
      "00010000000100040001000056561001337b3412cdab"
      "00000000000000000000000000000000";
  auto decoded =
      decodeProtection(asClientReturns(fromHex("00280002"
                                               "f804" +
                                               record + "f104" + record)));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ProtectionRecord& r = decoded.value()[i];
    ASSERT_TRUE(r.hCpu.has_value());
    EXPECT_EQ(r.hCpu->rack, i == 0 ? 0u : 1u);
    EXPECT_EQ(r.hCpu->master, i == 0);
    EXPECT_EQ(r.switchLevel, 1);
    EXPECT_EQ(r.parameterLevel, 0);
    EXPECT_EQ(r.validLevel, 1);
    EXPECT_EQ(keySwitchText(r.keySwitch), "MRES");
    EXPECT_EQ(startupSwitchText(r.startupSwitch), "CRST");
    EXPECT_EQ(r.reserved, 0x0000);
    EXPECT_EQ(r.checksumsId, 0x5656);
    EXPECT_EQ(checksumPairText(r.hardwareChecksum1, r.hardwareChecksum2),
              "01107B33");
    EXPECT_EQ(checksumPairText(r.programChecksum1, r.programChecksum2),
              "1234ABCD");
  }
}

TEST(SzlWiresharkTest, TheCapturedIdentificationDecodesAsWiresharkDecodesIt) {
  // tshark names the last two words Ausbg and Ausbe and shows them as
  // numbers: 4 and 1, 4 and 1, 22019 and 518, 16672 and 2313. The reference
  // manual reads the firmware's (and the boot loader's) as a letter and
  // three numbers: 22019 is 'V' 3, 518 is 2 6.
  auto decoded = decodeModuleIdentification(asClientReturns(
      fromHex("001c0004"
              "000136455337203331352d32454831342d304142302000c000040001"
              "000636455337203331352d32454831342d304142302000c000040001"
              "0007202020202020202020202020202020202020202000c056030206"
              "0081426f6f74204c6f61646572202020202020202020000041200909")));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  struct Expected {
    uint16_t index;
    std::string orderNumber;  // tshark's MlfB, its blanks trimmed
    uint16_t moduleType;      // BGTyp
    uint16_t ausbg;
    uint16_t ausbe;
    std::string version;
  };
  const Expected expected[] = {
      {0x0001, "6ES7 315-2EH14-0AB0", 0x00C0, 4, 1, "4"},
      {0x0006, "6ES7 315-2EH14-0AB0", 0x00C0, 4, 1, "4"},
      {0x0007, "", 0x00C0, 22019, 518, "V3.2.6"},
      {0x0081, "Boot Loader", 0x0000, 16672, 2313, "A32.9.9"},
  };
  ASSERT_EQ(decoded.value().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ModuleIdentification& r = decoded.value()[i];
    SCOPED_TRACE(r.index);
    EXPECT_EQ(r.index, expected[i].index);
    EXPECT_EQ(r.orderNumber, expected[i].orderNumber);
    EXPECT_EQ(r.moduleType, expected[i].moduleType);
    EXPECT_EQ(r.ausbg1, expected[i].ausbg);
    EXPECT_EQ(r.ausbg2, expected[i].ausbe);
    EXPECT_EQ(r.version, expected[i].version);
  }
}

// The CPU 315's component identification and ten newest diagnostic
// entries as Snap7's server keeps them, and four made entries, each put in
// an S7 userdata response to a Read SZL (TPKT, COTP, S7 header, the
// parameter of a Read SZL response and the data from return code 0xFF on)
// and dissected by the same tshark.
TEST(SzlWiresharkTest, TheCpu315sComponentsDecodeAsWiresharkDecodesThem) {
  // tshark reads the same field lengths: 24 bytes of name and 8 reserved
  // for 1, 2 and 5, 26 and 6 reserved for 4, 32 for 3, 7, 8 and 0x0B, and
  // no text but words for 9 (manufacturer 0x002a, profile 0xf600, type
  // 0x0001) and 0x0A (OEM ID 0x0000, additional ID 0x00000000; its
  // "OEM Copyright ID" is empty).
  auto decoded =
      decodeComponentIdentification(asClientReturns(kCpu315Components));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  struct Expected {
    uint16_t index;
    std::string text;  // tshark's string, empty where it shows none
  };
  const Expected expected[] = {
      {0x0001, "SNAP7-SERVER"},
      {0x0002, "CPU 315-2 PN/DP"},
      {0x0003, ""},
      {0x0004, "Original Siemens Equipment"},
      {0x0005, "S C-C2UR28922012"},
      {0x0007, "CPU 315-2 PN/DP"},
      {0x0008, "MMC 267FF11F"},
      {0x0009, ""},
      {0x000A, ""},
      {0x000B, ""},
  };
  ASSERT_EQ(decoded.value().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].index);
    EXPECT_EQ(decoded.value()[i].index, expected[i].index);
    EXPECT_EQ(decoded.value()[i].text, expected[i].text);
  }
}

TEST(SzlWiresharkTest, TheDiagnosticEntriesDecodeAsWiresharkDecodesThem) {
  // tshark, for the CPU 315's entries: 0x4302 Feb 4, 1994 23:52:16.388,
  // 0x1381 23:52:16.387, 0x4301 23:52:16.296, 0x4304 ("STOP caused by PG
  // STOP operation or by SFB 20 STOP") 23:52:13.901, 0x4302 23:51:21.885,
  // 0x1381 23:51:21.884, 0x4301 23:51:21.794, 0x4304 23:51:19.482, 0x4302
  // 23:50:45.099, 0x1381 23:50:45.098, each a Friday (6).
  const std::string times[] = {"1994-02-04 23:52:16", "1994-02-04 23:52:16",
                               "1994-02-04 23:52:16", "1994-02-04 23:52:13",
                               "1994-02-04 23:51:21", "1994-02-04 23:51:21",
                               "1994-02-04 23:51:21", "1994-02-04 23:51:19",
                               "1994-02-04 23:50:45", "1994-02-04 23:50:45"};
  const uint16_t ids[] = {0x4302, 0x1381, 0x4301, 0x4304, 0x4302,
                          0x1381, 0x4301, 0x4304, 0x4302, 0x1381};
  auto cpu315 =
      decodeDiagnosticEntries(asClientReturns(kCpu315DiagnosticBuffer));
  ASSERT_TRUE(cpu315.ok()) << cpu315.error();
  ASSERT_EQ(cpu315.value().size(), std::size(ids));
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(diagnosticEventId(cpu315.value()[i]), ids[i]) << i;
    EXPECT_EQ(diagnosticTime(cpu315.value()[i]), times[i]) << i;
  }

  // Made entries (0x01A0 index 4). tshark: 0x4303 "STOP caused by stop
  // switch being activated" Jun 15, 2024 13:45:30.500, a Saturday (7);
  // 0x430e "Memory reset executed" Feb 29, 2000 00:00:00.000; 0x75df "End of
  // F program initialization", priority class 254, OB 100, DatID 0xabcd,
  // INFO1 0xef01, INFO2 0x23456789, Dec 31, 1989 23:59:59.999; 0x43b0
  // "Firmware update was successful" Dec 31, 1990 00:00:00.000. It shows the
  // year 89 as 1989, though its own field's description says "if 00...89
  // then it's 2000...2089, else 1990...1999", as the reference manual's
  // DATE_AND_TIME range (1990 to 2089) has it: the decoder reads 2089.
  auto made =
      decodeDiagnosticEntries(asClientReturns(fromHex("00140004"
                                                      "4303ff840000000000000000"
                                                      "2406151345305007"
                                                      "430eff840000000000000000"
                                                      "0002290000000003"
                                                      "75dffe64abcdef0123456789"
                                                      "8912312359599991"
                                                      "43b0ff840000000000000000"
                                                      "9012310000000001")));
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string items[] = {
      "STOP by mode switch 2024-06-15 13:45:30",
      "memory reset executed 2000-02-29 00:00:00",
      "F-program initialization started or ended 2089-12-31 23:59:59",
      "firmware update successful 1990-12-31 00:00:00",
  };
  ASSERT_EQ(made.value().size(), std::size(items));
  for (size_t i = 0; i < std::size(items); ++i) {
    EXPECT_EQ(diagnosticEventItem(made.value()[i]), items[i]) << i;
  }
  EXPECT_EQ(diagnosticEntryHex(made.value()[2]),
            "75DFFE64ABCDEF01234567898912312359599991");
}

}  // namespace
}  // namespace dravik
