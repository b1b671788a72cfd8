// The command line of dravik-bench: the programs it measures, the files it
// writes and how many runs make a figure.
#ifndef DRAVIK_BENCH_BENCH_OPTIONS_H_
#define DRAVIK_BENCH_BENCH_OPTIONS_H_

#include <string>
#include <vector>

namespace bench {

struct BenchOptions {
  // The programs, all required: the sensor and the floor program on the
  // patched and on the stock Snap7, and the simulated PLC.
  std::string sensor, stockSensor, floor, stockFloor, plcsim;
  // The report and the plot's data, both required.
  std::string markdown, data;
  // The revision the report names; may be empty.
  std::string revision;
  // The block counts of the points, in this order.
  std::vector<int> counts = {1, 50, 400, 2000};
  // The fewest rounds of a point and of the start-up.
  int runs = 31;
  // The runs of each slow failure path.
  int slowRuns = 3;
  // More rounds of a point are run until this much time has passed.
  double minSeconds = 5;
  bool help = false;
};

// Reads `args` (without the program name) into `options`. On a mistake
// returns false with a one-line explanation in `error`.
bool parseBenchOptions(const std::vector<std::string>& args,
                       BenchOptions& options, std::string& error);

// The --help text.
std::string benchUsage();

}  // namespace bench

#endif  // DRAVIK_BENCH_BENCH_OPTIONS_H_
