#include "stats.h"

#include <algorithm>

namespace bench {

Summary summarize(std::vector<double> values) {
  Summary summary;
  if (values.empty()) return summary;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  summary.median = values.size() % 2 == 1
                       ? values[middle]
                       : (values[middle - 1] + values[middle]) / 2;
  summary.min = values.front();
  summary.max = values.back();
  return summary;
}

double pairedRatio(const std::vector<double>& numerator,
                   const std::vector<double>& denominator) {
  std::vector<double> ratios;
  for (size_t i = 0; i < numerator.size() && i < denominator.size(); ++i) {
    if (denominator[i] > 0) ratios.push_back(numerator[i] / denominator[i]);
  }
  return summarize(ratios).median;
}

double pairedDifference(const std::vector<double>& numerator,
                        const std::vector<double>& denominator) {
  std::vector<double> differences;
  for (size_t i = 0; i < numerator.size() && i < denominator.size(); ++i) {
    differences.push_back(numerator[i] - denominator[i]);
  }
  return summarize(differences).median;
}

}  // namespace bench
