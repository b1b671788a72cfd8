// The conversation form: inputs written before the watch keep their
// meaning, and a watched run's setup is written and read back byte for
// byte.
#include "conversation/conversation.h"

#include <gtest/gtest.h>

#include <string>

namespace dravik::wire {
namespace {

Conversation parse(const std::string& bytes) {
  return parseConversation(reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size());
}

// The options byte's bits 4-7 meant nothing before the watch; inputs of that
// time with any value there but 1 still mean what they meant.
TEST(ConversationTest, HighOptionBitsOtherThanTheWatchMeanNothing) {
  // Options: a "Blocks=" argument (3 to 5 by bits 1-2) and a time limit,
  // then the list "1-2", the limit and its step, then one answer.
  const std::string rest = std::string(
      "\x03"
      "1-2\x05\x01\x01\x00\x02\xAB\xCD\x00",
      12);
  const std::string low = std::string("\x80\x03", 2) + "\x09" + rest;
  const Conversation plain = parse(low);
  ASSERT_EQ(plain.blocksList, "1-2");
  ASSERT_EQ(plain.maxTimeSeconds, 5);
  ASSERT_EQ(plain.answers.size(), 1u);
  for (int high : {0x20, 0x30, 0x60, 0xF0}) {
    std::string bytes = low;
    bytes[2] = static_cast<char>(bytes[2] | high);
    Conversation read = parse(bytes);
    EXPECT_FALSE(read.watch) << high;
    EXPECT_EQ(read.blocksList, plain.blocksList) << high;
    EXPECT_EQ(read.blocksArgument, plain.blocksArgument) << high;
    EXPECT_EQ(read.maxTimeSeconds, plain.maxTimeSeconds) << high;
    EXPECT_EQ(read.secondsPerRequest, plain.secondsPerRequest) << high;
    ASSERT_EQ(read.answers.size(), 1u) << high;
    EXPECT_EQ(read.answers[0].bytes, plain.answers[0].bytes) << high;
  }
}

struct WatchCase {
  const char* name;
  WatchSetup watch;
  std::string bytes;  // the whole conversation, with one silent answer
};

TEST(ConversationTest, WatchedRunsWrittenAndReadBack) {
  const std::string answer("\x03\x00\x00\x00", 4);
  const WatchCase cases[] = {
      {"no record, argument 3",
       {3, RecordKind::None, "", false},
       std::string("\x80\x03\x10\x00", 4) + answer},
      {"the record's bytes, argument 5",
       {5, RecordKind::Bytes, "end 0\r\n", false},
       std::string("\x80\x03\x10\x06\x00\x07", 6) + "end 0\r\n" + answer},
      {"headed bytes, argument 6, not replaceable",
       {6, RecordKind::Headed, "x", true},
       std::string("\x80\x03\x10\x1B\x00\x01", 6) + "x" + answer},
      {"unreadable, argument 4",
       {4, RecordKind::Unreadable, "", false},
       std::string("\x80\x03\x10\x0D", 4) + answer},
      {"headed by version 2, Watch=0",
       {3, RecordKind::Headed, "x", false, true, true},
       std::string("\x80\x03\x10\x68\x00\x01", 6) + "x" + answer},
  };
  for (const WatchCase& c : cases) {
    Conversation conversation;
    conversation.watch = c.watch;
    conversation.answers.push_back(Answer{});
    EXPECT_EQ(writeConversation(conversation), c.bytes) << c.name;
    Conversation read = parse(c.bytes);
    ASSERT_TRUE(read.watch) << c.name;
    EXPECT_EQ(read.watch->argument, c.watch.argument) << c.name;
    EXPECT_EQ(read.watch->record, c.watch.record) << c.name;
    EXPECT_EQ(read.watch->recordBytes, c.watch.recordBytes) << c.name;
    EXPECT_EQ(read.watch->recordUnreplaceable, c.watch.recordUnreplaceable)
        << c.name;
    EXPECT_EQ(read.watch->headedVersion2, c.watch.headedVersion2) << c.name;
    EXPECT_EQ(read.watch->noHold, c.watch.noHold) << c.name;
    EXPECT_FALSE(read.blocksList) << c.name;
    ASSERT_EQ(read.answers.size(), 1u) << c.name;
    EXPECT_EQ(read.answers[0].kind, AnswerKind::Silence) << c.name;
  }
}

// The watch's byte comes after the list and the limit.
TEST(ConversationTest, WatchAfterTheListAndTheLimit) {
  Conversation conversation;
  conversation.blocksList = "7";
  conversation.maxTimeSeconds = 9;
  conversation.secondsPerRequest = 2;
  conversation.watch = WatchSetup{3, RecordKind::Bytes, "R", false};
  const std::string bytes = std::string("\x80\x03\x19\x01", 4) + "7" +
                            std::string("\x09\x02\x04\x00\x01", 5) + "R";
  EXPECT_EQ(writeConversation(conversation), bytes);
  Conversation read = parse(bytes);
  EXPECT_EQ(read.blocksList, "7");
  EXPECT_EQ(read.maxTimeSeconds, 9);
  EXPECT_EQ(read.secondsPerRequest, 2);
  ASSERT_TRUE(read.watch);
  EXPECT_EQ(read.watch->recordBytes, "R");
  EXPECT_TRUE(read.answers.empty());
}

}  // namespace
}  // namespace dravik::wire
