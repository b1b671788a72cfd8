#include "plc/block_type.h"

namespace dravik {

const BlockType* SurveyedType::type() const {
  if (row < 0 || row >= static_cast<int>(kBlockTypes.size())) return nullptr;
  return &kBlockTypes[static_cast<size_t>(row)];
}

int SurveyedType::listCode() const {
  const BlockType* found = type();
  return found == nullptr ? kBlockTypes[0].code : found->code;
}

int SurveyedType::infoCode() const {
  const BlockType* found = type();
  return found == nullptr ? 0 : found->code;
}

SurveyedType surveyedTypeOf(std::string_view text) {
  SurveyedType surveyed{std::string(text), -1};
  for (size_t row = 0; row < kBlockTypes.size(); ++row) {
    if (kBlockTypes[row].name == text) surveyed.row = static_cast<int>(row);
  }
  return surveyed;
}

}  // namespace dravik
