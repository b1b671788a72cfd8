// The result document: everything the monitor reads. The run hands it a
// sequence of calls (open, summary, channels, errors, close); a renderer
// per style writes them line by line to standard output as they come.
#ifndef DRAVIK_REPORT_RESULT_DOCUMENT_H_
#define DRAVIK_REPORT_RESULT_DOCUMENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dravik {

enum class OutputStyle {
  Xml,        // PRTG's EXE/XML custom sensor result
  Statistic,  // "Message." and "Statistic." lines
  Context,    // "ConText." lines
};

// The sink of a run's document calls. Texts are written byte for byte,
// never escaped. It keeps what the run asks of it (whether an error has
// been reported, how many channels were written) whatever a renderer does
// with the calls.
class ResultDocument {
 public:
  virtual ~ResultDocument() = default;

  // The profile's description, for outputs that name the PLC in their own
  // way; the three styles take it from the summary instead.
  virtual void describe(std::string_view /*description*/) {}

  void open() { writeOpen(); }
  void summary(std::string_view text) { writeSummary(text); }
  void channel(std::string_view name, std::string_view value,
               std::string_view unit) {
    ++channelCount_;
    writeChannel(name, value, unit);
  }
  // The change watch's channel: the number of changed, added and removed
  // blocks, whose items (such as "DB12 added") are given. It counts as a
  // channel.
  void changedBlocks(const std::vector<std::string>& items) {
    ++channelCount_;
    writeChangedBlocks(static_cast<int>(items.size()), items);
  }
  void reportError(std::string_view text) {
    errorReported_ = true;
    writeError(text);
  }
  // Reports a failure that ends the run after open; it ends the document, so
  // close must not follow.
  void failAfterConnect(std::string_view text) {
    errorReported_ = true;
    writeFailAfterConnect(text);
  }
  // A complete document of its own for failures found before open.
  void failBeforeOpen(std::string_view text) { writeFailBeforeOpen(text); }
  void close() { writeClose(); }

  bool errorReported() const { return errorReported_; }
  int channelCount() const { return channelCount_; }

 protected:
  virtual void writeOpen() = 0;
  virtual void writeSummary(std::string_view text) = 0;
  // channelCount() already counts this channel.
  virtual void writeChannel(std::string_view name, std::string_view value,
                            std::string_view unit) = 0;
  // By default a channel "Changed blocks" in the unit "Blocks".
  virtual void writeChangedBlocks(int count,
                                  const std::vector<std::string>& items);
  virtual void writeError(std::string_view text) = 0;
  virtual void writeFailAfterConnect(std::string_view text) = 0;
  virtual void writeFailBeforeOpen(std::string_view text) = 0;
  virtual void writeClose() = 0;

 private:
  bool errorReported_ = false;
  int channelCount_ = 0;
};

// The document of `style`, written to `console`'s standard output, which
// must outlive it.
std::unique_ptr<ResultDocument> makeResultDocument(OutputStyle style,
                                                   Platform& console);

// The name and unit of the change watch's channel.
inline constexpr std::string_view kChangedBlocksChannel = "Changed blocks";
inline constexpr std::string_view kChangedBlocksUnit = "Blocks";

// The channel key of a channel name: each of " /\[]*():" becomes "_".
std::string channelKey(std::string_view name);

}  // namespace dravik

#endif  // DRAVIK_REPORT_RESULT_DOCUMENT_H_
