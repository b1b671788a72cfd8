// The failure paths of the benchmark: the sensor's start-up to its first
// error, and its runs against a port where nothing listens and against a
// peer that never answers, on the patched and on the stock Snap7.
#ifndef DRAVIK_BENCH_FAILURE_PATHS_H_
#define DRAVIK_BENCH_FAILURE_PATHS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "bench_options.h"
#include "rounds.h"

namespace bench {

struct FailurePath {
  std::string name;
  std::string library;
  Series series;
};

// The start-up first (the sensor's, then the floor program's), then each
// slow path on the patched and on the stock Snap7.
std::vector<FailurePath> measureFailurePaths(const BenchOptions& options,
                                             const std::filesystem::path& work);

}  // namespace bench

#endif  // DRAVIK_BENCH_FAILURE_PATHS_H_
