// A result document that keeps what it is told as data, for tests that
// check what a step reported rather than how an output writes it.
#ifndef DRAVIK_TESTING_RECORDING_DOCUMENT_H_
#define DRAVIK_TESTING_RECORDING_DOCUMENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "report/result_document.h"

namespace dravik {

class RecordingDocument : public ResultDocument {
 public:
  // Each condition reported or failed, in order; a trace file that could
  // not be created as a condition of kind TraceFile with its path.
  std::vector<Condition> conditions;
  std::vector<Channel> channels;
  std::vector<std::string> changeItems;
  ChangeBaseline changeBaseline = ChangeBaseline::Compared;
  std::string summaryText;
  bool opened = false;
  bool closed = false;

 protected:
  void writeOpen() override { opened = true; }
  void writeSummary(std::string_view text) override {
    summaryText = std::string(text);
  }
  void writeChannel(const Channel& channel) override {
    channels.push_back(channel);
  }
  void writeChanges(const Channel& channel,
                    const std::vector<std::string>& items,
                    ChangeBaseline baseline) override {
    channels.push_back(channel);
    changeItems = items;
    changeBaseline = baseline;
  }
  void writeReport(const Condition& condition) override {
    conditions.push_back(condition);
  }
  void writeFailAfterOpen(const Condition& condition) override {
    conditions.push_back(condition);
  }
  void writeFailBeforeOpen(const Condition& condition) override {
    conditions.push_back(condition);
  }
  void writeTraceFileFailed(std::string_view path) override {
    conditions.emplace_back(ConditionKind::TraceFile, std::string(path));
  }
  void writeClose() override { closed = true; }
};

}  // namespace dravik

#endif  // DRAVIK_TESTING_RECORDING_DOCUMENT_H_
