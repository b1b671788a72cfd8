// dravik-bench-record: the change watch's own steps in one watched run, timed
// in-process with the sensor's code on a record of N blocks, the PLC
// unchanged (the steady state `make bench` measures end to end). For
// profiling the watch (`perf record build-bench/bench/dravik-bench-record`)
// and for comparing one build with another; `make bench` does not run it.
//
// Usage: dravik-bench-record [BLOCKS [SECONDS]]
//   BLOCKS: 1 to 65535 (default 2000); SECONDS: at least this long per step
//   (default 0.5), and at least 31 calls.
// Prints one line per step: the median and fastest call, and the heap
// allocations of one call.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "plc/block_fingerprint.h"
#include "plc/block_survey.h"
#include "run/watch_step.h"
#include "watch/change_record.h"
#include "watch/change_watch.h"

namespace {

// Heap allocations since the program started: every operator new counts.
size_t allocations = 0;

}  // namespace

void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMinCalls = 31;

// What a PLC could answer for data block `number`: load sizes that differ
// from block to block, texts of every kind the record writes (plain, empty,
// escaped, with a ";").
TS7BlockInfo blockInfo(int number) {
  TS7BlockInfo info;
  std::memset(&info, 0, sizeof info);
  info.BlkType = 0x41;
  info.BlkNumber = number;
  info.BlkLang = 5;
  info.BlkFlags = 1;
  info.MC7Size = 20 + (number * 53) % 4000;
  info.LoadSize = info.MC7Size + 92;
  info.LocalData = number % 7 == 0 ? 256 : 0;
  info.SBBLength = 20;
  info.CheckSum = (number * 40503) & 0xFFFF;
  info.Version = 1 + number % 3;
  std::snprintf(info.CodeDate, sizeof info.CodeDate, "20%02d/%02d/%02d",
                number % 25, 1 + number % 12, 1 + number % 28);
  std::memcpy(info.IntfDate, "1999/11/18", 10);
  switch (number % 4) {
    case 0:
      std::memcpy(info.Author, "ACME", 4);
      std::memcpy(info.Family, "PRESS", 5);
      std::snprintf(info.Header, sizeof info.Header, "RCP%05d", number);
      break;
    case 1:
      break;
    case 2:
      std::memcpy(info.Author, "A&B;C<D>", 8);
      std::memcpy(info.Family, "\xC4rger\x01", 6);
      std::memcpy(info.Header, "x|y\"z\\", 6);
      break;
    default:
      std::memcpy(info.Author, "Line 3", 6);
      std::memcpy(info.Header, "VALVES", 6);
      break;
  }
  return info;
}

struct Step {
  const char* name;
  std::function<void()> call;
};

void timeStep(const Step& step, double seconds) {
  step.call();  // warm-up
  size_t before = allocations;
  step.call();
  size_t perCall = allocations - before;
  std::vector<double> times;
  Clock::time_point first = Clock::now();
  while (static_cast<int>(times.size()) < kMinCalls ||
         std::chrono::duration<double>(Clock::now() - first).count() <
             seconds) {
    Clock::time_point start = Clock::now();
    step.call();
    times.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-34s %10.1f %10.1f %12zu %8zu\n", step.name,
              times[times.size() / 2], times.front(), perCall, times.size());
}

bool readNumber(const char* text, double high, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= 0 && value <= high;
}

int run(int blocks, double seconds) {
  std::vector<TS7BlockInfo> infos;
  std::vector<dravik::BlockEntry> table;
  for (int number = 1; number <= blocks; ++number) {
    infos.push_back(blockInfo(number));
    table.push_back({"DB" + std::to_string(number) + ":", number});
  }
  std::vector<dravik::BlockOutcome> outcomes(infos.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    outcomes[i].number = infos[i].BlkNumber;
    outcomes[i].name = table[i].name;
    outcomes[i].loadSize = infos[i].LoadSize;
    outcomes[i].fingerprint = dravik::fingerprintOf(infos[i]);
  }
  const dravik::RecordOwner owner{"Bench.prf", "DB", std::nullopt};
  dravik::RecordEntries entries;
  for (const dravik::BlockOutcome& outcome : outcomes) {
    entries.emplace(outcome.number, outcome.fingerprint);
  }
  const std::string text = dravik::formatRecord(owner, entries);
  std::optional<dravik::RecordEntries> parsed =
      dravik::parseRecord(text, owner);
  if (!parsed || *parsed != entries) {
    throw std::runtime_error("parseRecord does not give back the entries");
  }

  std::string pattern =
      (fs::temp_directory_path() / "dravik-bench-record.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a work folder");
  }
  const fs::path work = pattern;
  dravik::RealPlatform platform;
  const std::string path = (work / dravik::recordName("", owner)).string();
  if (!platform.replaceFile(path, text)) {
    throw std::runtime_error("cannot write " + path);
  }
  const dravik::PreviousRecord previous =
      dravik::readRecord(platform, path, owner);
  if (previous.state != dravik::PreviousRecord::State::Read) {
    throw std::runtime_error("readRecord refused " + path);
  }
  const std::vector<dravik::ListedBlock> listed =
      dravik::listedBlocks(table, outcomes);

  std::printf("%d blocks, record %zu bytes\n", blocks, text.size());
  std::printf("%-34s %10s %10s %12s %8s\n", "step", "median µs", "fastest µs",
              "allocations", "calls");
  std::vector<Step> steps = {
      {"fingerprintOf, every block",
       [&] {
         for (dravik::BlockOutcome& outcome : outcomes) {
           outcome.fingerprint = dravik::fingerprintOf(
               infos[static_cast<size_t>(outcome.number - 1)]);
         }
       }},
      {"readFileLimited",
       [&] {
         std::string contents;
         if (!platform.readFileLimited(path, dravik::kMaxRecordBytes,
                                       contents)) {
           throw std::runtime_error("cannot read " + path);
         }
       }},
      {"parseRecord",
       [&] {
         if (!dravik::parseRecord(text, owner)) {
           throw std::runtime_error("parseRecord refused the record");
         }
       }},
      {"readRecord (read and parse)",
       [&] {
         if (dravik::readRecord(platform, path, owner).state !=
             dravik::PreviousRecord::State::Read) {
           throw std::runtime_error("readRecord refused the record");
         }
       }},
      {"listedBlocks",
       [&] {
         if (dravik::listedBlocks(table, outcomes).size() != table.size()) {
           throw std::runtime_error("listedBlocks lost blocks");
         }
       }},
      {"watchBlocks and record == previous",
       [&] {
         dravik::WatchOutcome outcome =
             dravik::watchBlocks(previous, listed, false);
         if (!outcome.changes.empty() || outcome.record != previous.entries) {
           throw std::runtime_error("watchBlocks saw a change");
         }
       }},
      {"formatRecord (a changed PLC only)",
       [&] {
         if (dravik::formatRecord(owner, entries).size() != text.size()) {
           throw std::runtime_error("formatRecord changed its text");
         }
       }},
  };
  for (const Step& step : steps) timeStep(step, seconds);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double blocks = 2000;
  double seconds = 0.5;
  if (argc > 3 ||
      (argc > 1 && (!readNumber(argv[1], 65535, blocks) || blocks < 1 ||
                    blocks != static_cast<int>(blocks))) ||
      (argc > 2 && !readNumber(argv[2], 3600, seconds))) {
    std::fprintf(stderr, "Usage: dravik-bench-record [BLOCKS [SECONDS]]\n");
    return 2;
  }
  try {
    return run(static_cast<int>(blocks), seconds);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dravik-bench-record: %s\n", failure.what());
    return 1;
  }
}
