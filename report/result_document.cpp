#include "report/result_document.h"

#include "util/text.h"

namespace dravik {

void ResultDocument::writeChangedBlocks(
    int count, const std::vector<std::string>& /*items*/) {
  writeChannel(kChangedBlocksChannel, std::to_string(count),
               kChangedBlocksUnit);
}

namespace {

// What the three styles share: the console, line by line.
class ConsoleDocument : public ResultDocument {
 public:
  explicit ConsoleDocument(Platform& console) : console_(console) {}

 protected:
  void line(std::string_view text) { console_.writeLine(text); }

 private:
  Platform& console_;
};

// PRTG's EXE/XML result.
class XmlDocument : public ConsoleDocument {
 public:
  using ConsoleDocument::ConsoleDocument;

 protected:
  void writeOpen() override {
    line("");
    line("<Prtg>");
  }
  void writeSummary(std::string_view text) override {
    line("");
    line("<Text>" + trim(text) + "</Text>");
  }
  void writeChannel(std::string_view name, std::string_view value,
                    std::string_view unit) override {
    line("");
    line("<Result><Channel>" + std::string(name) + "</Channel>");
    if (!unit.empty()) {
      line("<Unit>Custom</Unit>");
      line("<CustomUnit>" + std::string(unit) + "</CustomUnit>");
    }
    line("<Value>" + std::string(value) + "</Value></Result>");
  }
  // With a limit of 0 that puts the sensor in its error state whenever a
  // block changed, and PRTG's change trigger, which fires whenever the tag
  // is present.
  void writeChangedBlocks(int count,
                          const std::vector<std::string>& /*items*/) override {
    line("");
    line("<Result><Channel>" + std::string(kChangedBlocksChannel) +
         "</Channel>");
    line("<Unit>Custom</Unit>");
    line("<CustomUnit>" + std::string(kChangedBlocksUnit) + "</CustomUnit>");
    line("<Value>" + std::to_string(count) + "</Value>");
    line("<LimitMode>1</LimitMode>");
    line("<LimitMaxError>0</LimitMaxError>");
    line("<LimitErrorMsg>Program changed</LimitErrorMsg>");
    if (count > 0) line("<NotifyChanged></NotifyChanged>");
    line("</Result>");
  }
  void writeError(std::string_view text) override {
    line("<Error>1</Error>");
    line("<Text>" + trim(text) + "</Text>");
    line("");
  }
  void writeFailAfterConnect(std::string_view text) override {
    writeError(text);
    line("</Prtg>");
  }
  void writeFailBeforeOpen(std::string_view text) override {
    line("<Prtg>");
    line("");
    writeError(text);
    line("</Prtg>");
  }
  void writeClose() override {
    line("");
    line("</Prtg>");
    line("");
  }
};

// The two line styles: "#" lines for the summary and errors, and the
// failures before open as their bare text.
class LineDocument : public ConsoleDocument {
 public:
  using ConsoleDocument::ConsoleDocument;

 protected:
  void writeOpen() override {}
  void writeSummary(std::string_view text) override { line("# " + trim(text)); }
  void writeError(std::string_view text) override {
    line("# Error: " + trim(text));
  }
  void writeFailAfterConnect(std::string_view text) override {
    writeError(text);
  }
  void writeFailBeforeOpen(std::string_view text) override { line(text); }
  void writeClose() override { line(""); }

  // The unit in brackets after a channel's name; "#" when it has none.
  static std::string unitText(std::string_view unit) {
    return unit.empty() ? std::string("#") : std::string(unit);
  }
};

// "Message." and "Statistic." lines.
class StatisticDocument : public LineDocument {
 public:
  using LineDocument::LineDocument;

 protected:
  void writeChannel(std::string_view name, std::string_view value,
                    std::string_view unit) override {
    // Only the first ten channels of a run appear in this style.
    if (channelCount() > 10) return;
    std::string key = channelKey(name);
    line("Message." + key + ": " + std::string(name) + " (" + unitText(unit) +
         ")");
    line("Statistic." + key + ": " + std::string(value));
    line("");
  }
};

// "ConText." lines.
class ContextDocument : public LineDocument {
 public:
  using LineDocument::LineDocument;

 protected:
  void writeChannel(std::string_view name, std::string_view value,
                    std::string_view unit) override {
    line("ConText." + channelKey(name) + " " + std::string(value) + ", <" +
         std::string(name) + " (" + unitText(unit) + ")>");
  }
};

}  // namespace

std::unique_ptr<ResultDocument> makeResultDocument(OutputStyle style,
                                                   Platform& console) {
  switch (style) {
    case OutputStyle::Statistic:
      return std::make_unique<StatisticDocument>(console);
    case OutputStyle::Context:
      return std::make_unique<ContextDocument>(console);
    case OutputStyle::Xml:
      break;
  }
  return std::make_unique<XmlDocument>(console);
}

std::string channelKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    switch (c) {
      case ' ':
      case '/':
      case '\\':
      case '[':
      case ']':
      case '*':
      case '(':
      case ')':
      case ':':
        c = '_';
        break;
      default:
        break;
    }
  }
  return key;
}

}  // namespace dravik
