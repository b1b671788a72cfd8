// Order statistics of a handful of timed runs.
#ifndef DRAVIK_BENCH_STATS_H_
#define DRAVIK_BENCH_STATS_H_

#include <vector>

namespace bench {

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
};

// The median (the mean of the two middle values for an even count), the
// smallest and the largest of `values`; all 0 when there are none.
Summary summarize(std::vector<double> values);

// The median of numerator[i] / denominator[i] over runs i taken side by side,
// so that a drift of the machine's speed over the whole series cancels out.
double pairedRatio(const std::vector<double>& numerator,
                   const std::vector<double>& denominator);

// The median of numerator[i] - denominator[i].
double pairedDifference(const std::vector<double>& numerator,
                        const std::vector<double>& denominator);

}  // namespace bench

#endif  // DRAVIK_BENCH_STATS_H_
