// The document of the monitoring-plugin entry point (check_dravik): the
// run's calls are collected, and at the end written as a plugin's output
// (one status line, the long output, performance data, LF line ends) with
// the state the monitor takes from the exit status.
#ifndef DRAVIK_REPORT_PLUGIN_DOCUMENT_H_
#define DRAVIK_REPORT_PLUGIN_DOCUMENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "report/result_document.h"

namespace dravik {

// The states of a plugin, as their exit statuses.
enum class PluginState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// The longest status line, and the longest whole output, in bytes (Nagios
// keeps at most 8 KiB of a plugin's output).
inline constexpr size_t kMaxStatusLine = 4000;
inline constexpr size_t kMaxPluginOutput = 8192;

// The state an error of the run puts the plugin in, by its text: the
// connection, a block list and Error 1008 make it CRITICAL; Errors 1006,
// 1007, 1009, 1010 and anything unknown make it UNKNOWN; a block's
// information and Error 1011 make it WARNING.
PluginState stateOfError(std::string_view text);

// A performance data label as the guidelines ask: "=" and "'" become "_",
// and a label with anything but letters, digits, "_", "." and "-" is put in
// single quotes.
std::string performanceLabel(std::string_view label);

class PluginDocument : public ResultDocument {
 public:
  // `blockType` is the surveyed type's text (as in "3 DB blocks"); `watch`
  // tells whether the change watch runs. `console` must outlive it.
  PluginDocument(Platform& console, std::string blockType, bool watch)
      : console_(console), blockType_(std::move(blockType)), watch_(watch) {}

  // The profile's "Description: ", named in the status line; "|" is
  // written "/".
  void describe(std::string_view description) override;

  // Writes the whole output and returns its state.
  PluginState finish();

  // The output finish() writes.
  std::string render() const;
  PluginState state() const;

 protected:
  void writeOpen() override {}
  void writeSummary(std::string_view /*text*/) override {}
  void writeChannel(std::string_view name, std::string_view value,
                    std::string_view unit) override;
  void writeChangedBlocks(int count,
                          const std::vector<std::string>& items) override;
  void writeError(std::string_view text) override;
  void writeFailAfterConnect(std::string_view text) override {
    writeError(text);
  }
  void writeFailBeforeOpen(std::string_view text) override { writeError(text); }
  void writeClose() override {}

 private:
  struct Block {
    std::string label;
    std::string value;
  };

  Platform& console_;
  std::string blockType_;
  bool watch_;
  std::string description_;
  std::vector<Block> blocks_;
  std::vector<std::string> errors_;
  std::vector<std::string> changes_;
  bool changesSeen_ = false;
};

}  // namespace dravik

#endif  // DRAVIK_REPORT_PLUGIN_DOCUMENT_H_
