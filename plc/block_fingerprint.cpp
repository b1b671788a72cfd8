#include "plc/block_fingerprint.h"

#include <cstring>
#include <string_view>

namespace dravik {
namespace {

// The fingerprint's limits are the sizes of Snap7's record.
static_assert(sizeof(TS7BlockInfo::CodeDate) == kCodeDateBytes);
static_assert(sizeof(TS7BlockInfo::IntfDate) == kInterfaceDateBytes);
static_assert(sizeof(TS7BlockInfo::Author) >= kBlockTextBytes);
static_assert(sizeof(TS7BlockInfo::Family) >= kBlockTextBytes);
static_assert(sizeof(TS7BlockInfo::Header) >= kBlockTextBytes);

// The bytes of a character array up to its first zero byte, at most `size`.
template <size_t size>
std::string_view untilZero(const char (&chars)[size]) {
  const void* zero = std::memchr(chars, 0, size);
  return {chars,
          zero ? static_cast<size_t>(static_cast<const char*>(zero) - chars)
               : size};
}

// The eight bytes the PLC sends for a text of the record.
template <size_t size>
std::string_view plcText(const char (&chars)[size]) {
  static_assert(size >= kBlockTextBytes);
  return {chars, kBlockTextBytes};
}

}  // namespace

BlockFingerprint fingerprintOf(const TS7BlockInfo& info) {
  BlockFingerprint f;
  f.loadSize = static_cast<std::uint32_t>(info.LoadSize);
  f.mc7Size = info.MC7Size & 0xFFFF;
  f.localData = info.LocalData & 0xFFFF;
  f.sbbLength = info.SBBLength & 0xFFFF;
  f.checksum = info.CheckSum & 0xFFFF;
  f.version = info.Version & 0xFF;
  f.language = info.BlkLang & 0xFF;
  f.flags = info.BlkFlags & 0xFF;
  f.codeDate = escapeText(untilZero(info.CodeDate));
  f.interfaceDate = escapeText(untilZero(info.IntfDate));
  f.author = escapeText(plcText(info.Author));
  f.family = escapeText(plcText(info.Family));
  f.name = escapeText(plcText(info.Header));
  return f;
}

}  // namespace dravik
