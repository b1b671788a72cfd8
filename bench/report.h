// The benchmark's results: the Markdown report with its targets, and the
// data file the plot is drawn from.
#ifndef DRAVIK_BENCH_REPORT_H_
#define DRAVIK_BENCH_REPORT_H_

#include <string>
#include <vector>

#include "bench_options.h"
#include "failure_paths.h"
#include "rounds.h"

namespace bench {

// The load averages over 1, 5 and 15 minutes, as "1.00 / 0.50 / 0.25".
std::string loadAverage();

// Writes options.markdown: the machine, the method, the figures of every
// point and failure path, and whether each target is met. `workFolder` is
// where the installations were, named with its file system.
void writeReport(const BenchOptions& options, const std::vector<Point>& points,
                 const std::vector<FailurePath>& failures,
                 const std::string& loadBefore, const std::string& loadAfter,
                 double totalSeconds, const std::string& workFolder);

// Writes options.data: per block count, the median, smallest and largest
// wall time of each program.
void writeData(const BenchOptions& options, const std::vector<Point>& points);

}  // namespace bench

#endif  // DRAVIK_BENCH_REPORT_H_
