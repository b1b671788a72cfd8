#include "station.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>

#include "cli_helpers/key_list.h"

namespace plcsim {
namespace {

// 1 to `maxDigits` digits in `base`, nothing else, from `low` to `high`.
bool readNumber(std::string_view text, int base, size_t maxDigits, int low,
                int high, int& value) {
  if (text.empty() || text.size() > maxDigits) return false;
  for (char c : text) {
    bool digit =
        (c >= '0' && c <= '9') ||
        (base == 16 && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    if (!digit) return false;
  }
  int read = 0;
  std::from_chars(text.data(), text.data() + text.size(), read, base);
  if (read < low || read > high) return false;
  value = read;
  return true;
}

bool readWord(std::string_view text, uint16_t& value) {
  int read = 0;
  if (!readNumber(text, 16, 4, 0, 0xFFFF, read)) return false;
  value = static_cast<uint16_t>(read);
  return true;
}

// One of `names` (each with its value), or a one-digit number within
// [low, high].
bool readNamed(std::string_view text,
               const std::vector<std::pair<std::string_view, int>>& names,
               int low, int high, int& value) {
  for (const auto& [name, named] : names) {
    if (text == name) {
      value = named;
      return true;
    }
  }
  return readNumber(text, 10, 1, low, high, value);
}

// "LN.N.N": a capital letter and three numbers from 0 to 255.
bool readVersion(std::string_view text, ModuleVersion& version) {
  if (text.empty() || text[0] < 'A' || text[0] > 'Z') return false;
  ModuleVersion read{text[0], {}};
  std::string_view rest = text.substr(1);
  for (size_t i = 0; i < read.numbers.size(); ++i) {
    size_t dot = i + 1 < read.numbers.size() ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return false;
    int number = 0;
    if (!readNumber(rest.substr(0, dot), 10, 3, 0, 255, number)) return false;
    read.numbers[i] = static_cast<uint8_t>(number);
    rest.remove_prefix(dot == rest.size() ? dot : dot + 1);
  }
  version = read;
  return true;
}

// Days after 1970/01/01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int month, int day) {
  const std::chrono::year_month_day date{
      std::chrono::year{static_cast<int>(year)},
      std::chrono::month{static_cast<unsigned>(month)},
      std::chrono::day{static_cast<unsigned>(day)}};
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

// "YYYY/MM/DD-HH:MM:SS" from 1990 to 2089, the years DATE_AND_TIME holds.
bool readSince(std::string_view text, std::tm& since) {
  if (text.size() != 19 || text[4] != '/' || text[7] != '/' ||
      text[10] != '-' || text[13] != ':' || text[16] != ':') {
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readNumber(text.substr(0, 4), 10, 4, 1990, 2089, year) ||
      !readNumber(text.substr(5, 2), 10, 2, 1, 12, month) ||
      !readNumber(text.substr(8, 2), 10, 2, 1, 31, day) ||
      !readNumber(text.substr(11, 2), 10, 2, 0, 23, hour) ||
      !readNumber(text.substr(14, 2), 10, 2, 0, 59, minute) ||
      !readNumber(text.substr(17, 2), 10, 2, 0, 59, second)) {
    return false;
  }
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30,
                                   31, 31, 30, 31, 30, 31};
  if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  std::tm read{};
  read.tm_year = year - 1900;
  read.tm_mon = month - 1;
  read.tm_mday = day;
  read.tm_hour = hour;
  read.tm_min = minute;
  read.tm_sec = second;
  // 1970/01/01 was a Thursday.
  read.tm_wday = static_cast<int>((daysFromCivil(year, month, day) + 4) % 7);
  read.tm_isdst = -1;
  since = read;
  return true;
}

// An entry's time: readSince's, optionally with ".mmm", the milliseconds
// in three digits.
bool readEntryTime(std::string_view text, std::tm& time, int& milliseconds) {
  milliseconds = 0;
  if (text.size() > 19) {
    if (text.size() != 23 || text[19] != '.' ||
        !readNumber(text.substr(20), 10, 3, 0, 999, milliseconds)) {
      return false;
    }
    text = text.substr(0, 19);
  }
  return readSince(text, time);
}

// One entry of events=: "EVENT[:REST]@TIME", EVENT 4 hexadecimal digits,
// REST 20 (priority class, OB number, DatID, info 1, info 2 as they are
// sent; without it FF and nine zero bytes).
bool readDiagnosticEntry(std::string_view text,
                         dravik::DiagnosticEntry& entry) {
  size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  std::string_view event = text.substr(0, at);
  std::string_view rest;
  if (size_t colon = event.find(':'); colon != std::string_view::npos) {
    rest = event.substr(colon + 1);
    event = event.substr(0, colon);
    if (rest.size() != 20) return false;
  }
  uint16_t id = 0;
  if (event.size() != 4 || !readWord(event, id)) return false;
  dravik::DiagnosticEntry read{};
  read[0] = static_cast<uint8_t>(id >> 8);
  read[1] = static_cast<uint8_t>(id);
  read[2] = 0xFF;
  for (size_t i = 0; i < rest.size(); i += 2) {
    int byte = 0;
    if (!readNumber(rest.substr(i, 2), 16, 2, 0, 0xFF, byte)) return false;
    read[2 + i / 2] = static_cast<uint8_t>(byte);
  }
  std::tm time{};
  int milliseconds = 0;
  if (!readEntryTime(text.substr(at + 1), time, milliseconds)) return false;
  std::array<uint8_t, 8> stamp = s7DateAndTime(time, milliseconds);
  std::copy(stamp.begin(), stamp.end(), read.begin() + 12);
  entry = read;
  return true;
}

// events=: "none", or items joined by +, the newest first, each an entry
// or "default" (the default buffer's entries); kMaxDiagnosticEntries
// entries at most.
bool readDiagnosticBuffer(std::string_view text,
                          std::vector<dravik::DiagnosticEntry>& entries) {
  std::vector<dravik::DiagnosticEntry> read;
  if (text != "none") {
    while (true) {
      std::string_view item = text.substr(0, text.find('+'));
      dravik::DiagnosticEntry entry{};
      if (item == "default") {
        std::vector<dravik::DiagnosticEntry> defaults =
            defaultDiagnosticBuffer();
        read.insert(read.end(), defaults.begin(), defaults.end());
      } else if (readDiagnosticEntry(item, entry)) {
        read.push_back(entry);
      } else {
        return false;
      }
      if (read.size() > kMaxDiagnosticEntries) return false;
      if (item.size() == text.size()) break;
      text.remove_prefix(item.size() + 1);
    }
  }
  entries = read;
  return true;
}

// A text of the component identification: up to `length` printable ASCII
// characters (a comma cannot reach it: it ends the key), none of them a
// blank at either end; empty is a field of zero bytes.
template <std::string Station::*field, size_t length>
bool readComponentText(std::string_view text, Station& station) {
  if (text.size() > length ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' '))) {
    return false;
  }
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  station.*field = text;
  return true;
}

// "ID[:ERROR]+..." (refuse=) or "ID+..." (serve=), each of 4 hexadecimal
// digits, an ERROR not 0000.
bool readIds(std::string_view text, bool withErrors,
             std::map<uint16_t, int>& ids) {
  std::map<uint16_t, int> read;
  while (true) {
    std::string_view item = text.substr(0, text.find('+'));
    std::string_view id = item.substr(0, item.find(':'));
    uint16_t number = 0;
    int error = kNoSuchSzlId;
    if (id.size() != 4 || !readWord(id, number)) return false;
    if (id.size() < item.size()) {
      std::string_view code = item.substr(id.size() + 1);
      if (!withErrors || code.size() != 4 ||
          !readNumber(code, 16, 4, 1, 0xFFFF, error)) {
        return false;
      }
    }
    if (!read.emplace(number, error).second) return false;
    if (item.size() == text.size()) break;
    text.remove_prefix(item.size() + 1);
  }
  ids = read;
  return true;
}

// What the texts of the component identification take, by their length.
constexpr char kText24[] =
    "at most 24 printable ASCII characters, no comma, no blank at either end";
constexpr char kText26[] =
    "at most 26 printable ASCII characters, no comma, no blank at either end";
constexpr char kText32[] =
    "at most 32 printable ASCII characters, no comma, no blank at either end";

// One key of --station: its name, what its values are and how one is read.
using Key = cli_helpers::ListKey<Station>;

template <uint16_t Station::*field>
bool readLevel(std::string_view text, Station& station, int low) {
  int value = 0;
  if (!readNumber(text, 10, 1, low, 3, value)) return false;
  station.*field = static_cast<uint16_t>(value);
  return true;
}

bool readPair(std::string_view text, std::array<uint16_t, 2>& pair) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::array<uint16_t, 2> read{};
  if (!readWord(text.substr(0, colon), read[0]) ||
      !readWord(text.substr(colon + 1), read[1])) {
    return false;
  }
  pair = read;
  return true;
}

const Key kKeys[] = {
    {"mode",
     "stop, startup, run, run-redundant, hold, link-up, update, defect, "
     "selftest or no-power",
     [](std::string_view text, Station& station) {
       static const std::vector<std::pair<std::string_view, int>> kModes = {
           {"stop", 0x04},          {"startup", 0x06}, {"run", 0x08},
           {"run-redundant", 0x09}, {"hold", 0x0A},    {"link-up", 0x0B},
           {"update", 0x0C},        {"defect", 0x0D},  {"selftest", 0x0E},
           {"no-power", 0x0F}};
       for (const auto& [name, id] : kModes) {
         if (text == name) {
           station.modeId = static_cast<uint8_t>(id);
           return true;
         }
       }
       return false;
     }},
    {"key", "run, run-p, stop, mres or a number from 0 to 4",
     [](std::string_view text, Station& station) {
       int value = 0;
       if (!readNamed(text,
                      {{"run", 1}, {"run-p", 2}, {"stop", 3}, {"mres", 4}}, 0,
                      4, value)) {
         return false;
       }
       station.keySwitch = static_cast<uint16_t>(value);
       return true;
     }},
    {"startup", "crst, wrst or a number from 0 to 2",
     [](std::string_view text, Station& station) {
       int value = 0;
       if (!readNamed(text, {{"crst", 1}, {"wrst", 2}}, 0, 2, value)) {
         return false;
       }
       station.startupSwitch = static_cast<uint16_t>(value);
       return true;
     }},
    {"switch-level", "a number from 1 to 3",
     [](std::string_view text, Station& station) {
       return readLevel<&Station::switchLevel>(text, station, 1);
     }},
    {"parameter-level", "a number from 0 to 3",
     [](std::string_view text, Station& station) {
       return readLevel<&Station::parameterLevel>(text, station, 0);
     }},
    {"valid-level", "a number from 1 to 3",
     [](std::string_view text, Station& station) {
       return readLevel<&Station::validLevel>(text, station, 1);
     }},
    {"ken-rel", "1 to 4 hexadecimal digits",
     [](std::string_view text, Station& station) {
       return readWord(text, station.checksumsId);
     }},
    {"hw", "two words of 1 to 4 hexadecimal digits, WORD:WORD",
     [](std::string_view text, Station& station) {
       return readPair(text, station.hardwareChecksums);
     }},
    {"program", "two words of 1 to 4 hexadecimal digits, WORD:WORD",
     [](std::string_view text, Station& station) {
       return readPair(text, station.programChecksums);
     }},
    {"h-cpus", "0, 1 or 2",
     [](std::string_view text, Station& station) {
       return readNumber(text, 10, 1, 0, 2, station.hCpus);
     }},
    {"order",
     "1 to 20 printable ASCII characters, without a blank at either end",
     [](std::string_view text, Station& station) {
       if (text.empty() || text.size() > 20 || text.front() == ' ' ||
           text.back() == ' ') {
         return false;
       }
       for (char c : text) {
         if (c < 0x20 || c > 0x7E) return false;
       }
       station.orderNumber = text;
       return true;
     }},
    {"module-version", "a number from 0 to 255",
     [](std::string_view text, Station& station) {
       int value = 0;
       if (!readNumber(text, 10, 3, 0, 255, value)) return false;
       station.moduleVersion = static_cast<uint16_t>(value);
       return true;
     }},
    {"firmware", "a capital letter and three numbers from 0 to 255, V3.2.6",
     [](std::string_view text, Station& station) {
       return readVersion(text, station.firmware);
     }},
    {"boot-loader", "a capital letter and three numbers from 0 to 255, A32.9.9",
     [](std::string_view text, Station& station) {
       return readVersion(text, station.bootLoader);
     }},
    {"since", "a time YYYY/MM/DD-HH:MM:SS from 1990 to 2089",
     [](std::string_view text, Station& station) {
       std::tm since{};
       if (!readSince(text, since)) return false;
       station.since = since;
       return true;
     }},
    {"as-name", kText24, readComponentText<&Station::asName, 24>},
    {"module-name", kText24, readComponentText<&Station::moduleName, 24>},
    {"plant", kText32, readComponentText<&Station::plant, 32>},
    {"copyright", kText26, readComponentText<&Station::copyright, 26>},
    {"serial", kText24, readComponentText<&Station::serial, 24>},
    {"module-type", kText32, readComponentText<&Station::moduleType, 32>},
    {"card", kText32, readComponentText<&Station::card, 32>},
    {"location", kText32, readComponentText<&Station::location, 32>},
    {"events",
     "none, or up to 100 entries joined by +, the newest first, each "
     "EVENT@YYYY/MM/DD-HH:MM:SS[.mmm] from 1990 to 2089, EVENT:REST@... "
     "(EVENT 4 hexadecimal digits, REST 20) or default (the default "
     "buffer's 4)",
     [](std::string_view text, Station& station) {
       return readDiagnosticBuffer(text, station.diagnostics);
     }},
    {"refuse",
     "SZL-IDs of 4 hexadecimal digits joined by +, each with :ERROR (4 "
     "hexadecimal digits, not 0000) or without (D401), none twice",
     [](std::string_view text, Station& station) {
       return readIds(text, true, station.refused);
     }},
    {"serve", "SZL-IDs of 4 hexadecimal digits joined by +, none twice",
     [](std::string_view text, Station& station) {
       std::map<uint16_t, int> ids;
       if (!readIds(text, false, ids)) return false;
       station.served.clear();
       for (const auto& [id, error] : ids) station.served.insert(id);
       return true;
     }},
};

void putWord(std::vector<uint8_t>& bytes, uint16_t word) {
  bytes.push_back(static_cast<uint8_t>(word >> 8));
  bytes.push_back(static_cast<uint8_t>(word));
}

// The version checksums are little-endian ("Intel format").
void putIntelWord(std::vector<uint8_t>& bytes, uint16_t word) {
  bytes.push_back(static_cast<uint8_t>(word));
  bytes.push_back(static_cast<uint8_t>(word >> 8));
}

void putText(std::vector<uint8_t>& bytes, const std::string& text) {
  std::string padded = text;
  padded.resize(20, ' ');
  bytes.insert(bytes.end(), padded.begin(), padded.end());
}

uint16_t versionWord1(const ModuleVersion& version) {
  return static_cast<uint16_t>((static_cast<uint8_t>(version.letter) << 8) |
                               version.numbers[0]);
}

uint16_t versionWord2(const ModuleVersion& version) {
  return static_cast<uint16_t>((version.numbers[1] << 8) | version.numbers[2]);
}

// SZL-ID, index, LENTHDR and N_DR.
std::vector<uint8_t> answerHead(uint16_t id, uint16_t index,
                                uint16_t recordLength, uint16_t count) {
  std::vector<uint8_t> bytes;
  putWord(bytes, id);
  putWord(bytes, index);
  putWord(bytes, recordLength);
  putWord(bytes, count);
  return bytes;
}

std::vector<uint8_t> modeAnswer(const Station& station,
                                const std::array<uint8_t, 8>& since) {
  std::vector<uint8_t> bytes = answerHead(kSzlMode, 0, 20, 1);
  // ereig: the current mode's class, the CPU 315's event ID in RUN, kept
  // for every mode (no answer of a real CPU in another mode was at hand).
  putWord(bytes, 0x5144);
  bytes.push_back(0xFF);  // ae
  bytes.push_back(station.modeId);
  bytes.insert(bytes.end(), 8, 0x00);  // reserved, anlinfo1 to 4
  bytes.insert(bytes.end(), since.begin(), since.end());
  return bytes;
}

std::vector<uint8_t> protectionAnswer(const Station& station, uint16_t id) {
  // The index word of each record: byte 0 is 0 for a standard CPU; for an
  // H CPU its bits 4 to 7 are set, bit 3 on the master, bits 0 to 2 the
  // rack.
  std::vector<uint8_t> places;
  if (station.hCpus == 0) places = {0x00};
  if (station.hCpus >= 1) places.push_back(0xF8);
  if (station.hCpus == 2) places.push_back(0xF1);
  std::vector<uint8_t> bytes =
      answerHead(id, 4, 40, static_cast<uint16_t>(places.size()));
  for (uint8_t place : places) {
    bytes.push_back(place);
    bytes.push_back(0x04);
    for (uint16_t word :
         {station.switchLevel, station.parameterLevel, station.validLevel,
          station.keySwitch, station.startupSwitch, uint16_t{0},
          station.checksumsId}) {
      putWord(bytes, word);
    }
    for (uint16_t word :
         {station.hardwareChecksums[0], station.hardwareChecksums[1],
          station.programChecksums[0], station.programChecksums[1]}) {
      putIntelWord(bytes, word);
    }
    bytes.insert(bytes.end(), 16, 0x00);
  }
  return bytes;
}

std::vector<uint8_t> identificationAnswer(const Station& station) {
  std::vector<uint8_t> bytes = answerHead(kSzlIdentification, 0, 28, 4);
  for (uint16_t index : {uint16_t{0x0001}, uint16_t{0x0006}}) {
    putWord(bytes, index);
    putText(bytes, station.orderNumber);
    putWord(bytes, 0x00C0);
    putWord(bytes, station.moduleVersion);
    putWord(bytes, 0x0001);
  }
  putWord(bytes, 0x0007);
  putText(bytes, "");
  putWord(bytes, 0x00C0);
  putWord(bytes, versionWord1(station.firmware));
  putWord(bytes, versionWord2(station.firmware));
  putWord(bytes, 0x0081);
  putText(bytes, "Boot Loader");
  putWord(bytes, 0x0000);
  putWord(bytes, versionWord1(station.bootLoader));
  putWord(bytes, versionWord2(station.bootLoader));
  return bytes;
}

// The component identification's records, as SZL 0x001C lists them: each
// index with its text, padded with zero bytes to 32, or none for 0x0009
// (the manufacturer 0x002A, Siemens, profile 0xF600, profile-specific type
// 0x0001) and 0x000A (no OEM IDs), the CPU 315's.
struct ComponentRecord {
  uint16_t index;
  std::string Station::*text;
};
constexpr ComponentRecord kComponentRecords[] = {
    {0x0001, &Station::asName}, {0x0002, &Station::moduleName},
    {0x0003, &Station::plant},  {0x0004, &Station::copyright},
    {0x0005, &Station::serial}, {0x0007, &Station::moduleType},
    {0x0008, &Station::card},   {0x0009, nullptr},
    {0x000A, nullptr},          {0x000B, &Station::location}};

// The record of `index`, or null.
const ComponentRecord* findComponent(uint16_t index) {
  for (const ComponentRecord& record : kComponentRecords) {
    if (record.index == index) return &record;
  }
  return nullptr;
}

// The 34 bytes of `record`.
void putComponent(std::vector<uint8_t>& bytes, const Station& station,
                  const ComponentRecord& record) {
  putWord(bytes, record.index);
  size_t end = bytes.size() + 32;
  if (record.text != nullptr) {
    const std::string& text = station.*record.text;
    bytes.insert(bytes.end(), text.begin(), text.end());
  } else if (record.index == 0x0009) {
    for (uint16_t word : {0x002A, 0xF600, 0x0001}) putWord(bytes, word);
  }
  bytes.resize(end, 0x00);
}

std::vector<uint8_t> componentsAnswer(const Station& station) {
  std::vector<uint8_t> bytes =
      answerHead(kSzlComponents, 0, 34,
                 static_cast<uint16_t>(std::size(kComponentRecords)));
  for (const ComponentRecord& record : kComponentRecords) {
    putComponent(bytes, station, record);
  }
  return bytes;
}

std::vector<uint8_t> componentAnswer(const Station& station,
                                     const ComponentRecord& record) {
  std::vector<uint8_t> bytes = answerHead(kSzlComponent, record.index, 34, 1);
  putComponent(bytes, station, record);
  return bytes;
}

// The newest `count` entries, or all the buffer holds when it holds fewer.
// The answer names index 0 whatever index was asked for, as the CPU 315's
// answers to 0x01A0 do.
std::vector<uint8_t> diagnosticAnswer(const Station& station, uint16_t id,
                                      size_t count) {
  count = std::min(count, station.diagnostics.size());
  std::vector<uint8_t> bytes =
      answerHead(id, 0, 20, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const dravik::DiagnosticEntry& entry = station.diagnostics[i];
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  return bytes;
}

uint8_t bcd(int value) {
  return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

}  // namespace

bool parseStation(const std::string& text, Station& station,
                  std::string& error) {
  if (!cli_helpers::readKeyList<Station>(text, kKeys, "--station", text,
                                         station, error)) {
    return false;
  }
  for (uint16_t id : station.served) {
    if (station.refused.contains(id)) {
      const char* digits = "0123456789ABCDEF";
      std::string hex;
      for (int shift : {12, 8, 4, 0}) hex += digits[(id >> shift) & 0x0F];
      error = "--station: SZL-ID " + hex + " is both served and refused";
      return false;
    }
  }
  return true;
}

std::array<uint8_t, 8> s7DateAndTime(const std::tm& time, int milliseconds) {
  // Byte 6 holds the first two digits of the milliseconds, the high half of
  // byte 7 the third, its low half the weekday.
  return {
      bcd((time.tm_year + 1900) % 100),
      bcd(time.tm_mon + 1),
      bcd(time.tm_mday),
      bcd(time.tm_hour),
      bcd(time.tm_min),
      bcd(time.tm_sec),
      bcd(milliseconds / 10),
      static_cast<uint8_t>(((milliseconds % 10) << 4) | (time.tm_wday + 1))};
}

std::vector<dravik::DiagnosticEntry> defaultDiagnosticBuffer() {
  return {
      {0x43, 0x02, 0xFF, 0x68, 0xC7, 0x00, 0x00, 0x00, 0x08, 0x14,
       0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x38, 0x86},
      {0x13, 0x81, 0xFE, 0x64, 0xC7, 0x72, 0x43, 0x04, 0x08, 0x14,
       0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x38, 0x76},
      {0x43, 0x01, 0xFF, 0x46, 0xC7, 0x72, 0x43, 0x04, 0x08, 0x14,
       0x77, 0x14, 0x94, 0x02, 0x04, 0x23, 0x52, 0x16, 0x29, 0x66},
      {0x43, 0x04, 0xFF, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x94, 0x02, 0x04, 0x23, 0x52, 0x13, 0x90, 0x16},
  };
}

int stationAnswer(const Station& station, const Family* family,
                  const std::array<uint8_t, 8>& since, uint16_t id,
                  uint16_t index, std::vector<uint8_t>& answer) {
  if (auto refused = station.refused.find(id);
      refused != station.refused.end()) {
    return refused->second;
  }
  if (family != nullptr && !station.served.contains(id)) {
    auto refused = family->szlRefusals.find(id);
    if (refused != family->szlRefusals.end()) return refused->second;
  }
  switch (id) {
    case kSzlMode:
      if (index != 0) return kNoSuchSzlIndex;
      answer = modeAnswer(station, since);
      return 0;
    case kSzlIdentification:
      if (index != 0) return kNoSuchSzlIndex;
      answer = identificationAnswer(station);
      return 0;
    case kSzlComponents:
      if (index != 0) return kNoSuchSzlIndex;
      answer = componentsAnswer(station);
      return 0;
    case kSzlComponent: {
      const ComponentRecord* record = findComponent(index);
      if (record == nullptr) return kNoSuchSzlIndex;
      answer = componentAnswer(station, *record);
      return 0;
    }
    case kSzlDiagnosticNewest:
      answer = diagnosticAnswer(station, id, index);
      return 0;
    case kSzlDiagnosticAll:
      if (index != 0) return kNoSuchSzlIndex;
      answer = diagnosticAnswer(station, id, station.diagnostics.size());
      return 0;
    case kSzlProtection:
    case kSzlProtectionOlder:
      // Their other indexes are the server's own.
      if (index != 4) return -1;
      answer = protectionAnswer(station, id);
      return 0;
    default:
      return -1;
  }
}

}  // namespace plcsim
