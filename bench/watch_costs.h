// What the change watch ("Watch") adds to a run, apart from the runs
// measured side by side: the change record's reading, formatting and
// replacing timed on their own, and the requests the PLC serves with and
// without the watch.
#ifndef DRAVIK_BENCH_WATCH_COSTS_H_
#define DRAVIK_BENCH_WATCH_COSTS_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_options.h"

namespace bench {

// The costs of one record of a point, in milliseconds per call.
struct RecordCosts {
  std::string name;  // the record's file name
  size_t bytes = 0;  // its size
  // parseRecord of its text, formatRecord of its entries, and
  // RealPlatform::replaceFile with that text (write a temporary, fsync,
  // rename), each call timed alone.
  std::vector<double> parseMs, formatMs, replaceMs;
  // For comparison only: the same replace without its fsync, which the
  // sensor never does; the difference is what the fsync costs.
  std::vector<double> unsyncedMs;
};

// Times the record that the watching sensor left in `installation` for the
// sensor's profile and block type: at least `calls` calls of each step,
// more until `minSeconds` have passed for the step. The replaces write a
// file of their own beside the record, which stays as it was.
// Throws std::runtime_error when the record does not hold `blocks` blocks,
// or formatRecord does not give back its text byte for byte, or a replace
// fails.
RecordCosts measureRecordCosts(const std::filesystem::path& installation,
                               int blocks, int calls, double minSeconds);

// The requests one sensor run made, as the simulated PLC logged them
// (e.g. "Block info requested DB 7 --> OK"), in order.
struct RequestComparison {
  std::vector<std::string> without;   // a run without Watch
  std::vector<std::string> started;   // a run with Watch starting its record
  std::vector<std::string> compared;  // one comparing with it
  // The three are the same requests in the same order.
  bool same() const { return without == started && without == compared; }
};

// Runs the sensor without Watch, then twice with it, in an installation in
// `directory`, each run against a simulator of its own on the blocks of
// `blockFile` that logs every request it serves, stopped before its log is
// read. Throws std::runtime_error when a run did not do its job.
RequestComparison compareRequests(const BenchOptions& options,
                                  const std::filesystem::path& blockFile,
                                  const std::filesystem::path& directory,
                                  int blocks);

}  // namespace bench

#endif  // DRAVIK_BENCH_WATCH_COSTS_H_
