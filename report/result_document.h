// The result document: everything the monitor reads, written line by line to
// standard output in one of three styles while the run proceeds.
#ifndef DRAVIK_REPORT_RESULT_DOCUMENT_H_
#define DRAVIK_REPORT_RESULT_DOCUMENT_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dravik {

enum class OutputStyle {
  Xml,        // PRTG's EXE/XML custom sensor result
  Statistic,  // "Message." and "Statistic." lines
  Context,    // "ConText." lines
};

// Texts are written byte for byte, never escaped. "*console" must outlive
// the document.
class ResultDocument {
 public:
  explicit ResultDocument(Platform& console) : console_(console) {}

  // Fixed once per run, before the first line is written.
  OutputStyle style = OutputStyle::Xml;

  void open();
  void summary(std::string_view text);
  void channel(std::string_view name, std::string_view value,
               std::string_view unit);
  void reportError(std::string_view text);
  // Reports a failure that ends the run after open; it ends the document, so
  // close must not follow.
  void failAfterConnect(std::string_view text);
  // A complete document of its own for failures found before open.
  void failBeforeOpen(std::string_view text);
  void close();

  bool errorReported() const { return errorReported_; }
  int channelCount() const { return channelCount_; }

 private:
  void line(std::string_view text) { console_.writeLine(text); }
  void errorLines(std::string_view text);

  Platform& console_;
  bool errorReported_ = false;
  int channelCount_ = 0;
};

// The channel key of a channel name: each of " /\[]*():" becomes "_".
std::string channelKey(std::string_view name);

}  // namespace dravik

#endif  // DRAVIK_REPORT_RESULT_DOCUMENT_H_
