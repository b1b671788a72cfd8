#include "report/result_document.h"

#include "util/text.h"

namespace dravik {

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

void ResultDocument::open() {
  if (style != OutputStyle::Xml) return;
  line("");
  line("<Prtg>");
}

void ResultDocument::summary(std::string_view text) {
  if (style == OutputStyle::Xml) {
    line("");
    line("<Text>" + trim(text) + "</Text>");
  } else {
    line("# " + trim(text));
  }
}

void ResultDocument::channel(std::string_view name, std::string_view value,
                             std::string_view unit) {
  ++channelCount_;
  std::string nameText(name);
  std::string valueText(value);
  std::string unitText(unit);
  switch (style) {
    case OutputStyle::Xml:
      line("");
      line("<Result><Channel>" + nameText + "</Channel>");
      if (!unit.empty()) {
        line("<Unit>Custom</Unit>");
        line("<CustomUnit>" + unitText + "</CustomUnit>");
      }
      line("<Value>" + valueText + "</Value></Result>");
      break;
    case OutputStyle::Statistic: {
      // Only the first ten channels of a run appear in this style.
      if (channelCount_ > 10) return;
      std::string key = channelKey(name);
      line("Message." + key + ": " + nameText + " (" +
           (unit.empty() ? std::string("#") : unitText) + ")");
      line("Statistic." + key + ": " + valueText);
      line("");
      break;
    }
    case OutputStyle::Context:
      line("ConText." + channelKey(name) + " " + valueText + ", <" + nameText +
           " (" + (unit.empty() ? std::string("#") : unitText) + ")>");
      break;
  }
}

void ResultDocument::errorLines(std::string_view text) {
  errorReported_ = true;
  if (style == OutputStyle::Xml) {
    line("<Error>1</Error>");
    line("<Text>" + trim(text) + "</Text>");
    line("");
  } else {
    line("# Error: " + trim(text));
  }
}

void ResultDocument::reportError(std::string_view text) { errorLines(text); }

void ResultDocument::failAfterConnect(std::string_view text) {
  errorLines(text);
  if (style == OutputStyle::Xml) line("</Prtg>");
}

void ResultDocument::failBeforeOpen(std::string_view text) {
  if (style == OutputStyle::Xml) {
    line("<Prtg>");
    line("");
    line("<Error>1</Error>");
    line("<Text>" + trim(text) + "</Text>");
    line("");
    line("</Prtg>");
  } else {
    line(text);
  }
}

void ResultDocument::close() {
  if (style == OutputStyle::Xml) {
    line("");
    line("</Prtg>");
  }
  line("");
}

}  // namespace dravik
