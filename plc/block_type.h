// The block types a run can survey, and the type a command line names.
#ifndef DRAVIK_PLC_BLOCK_TYPE_H_
#define DRAVIK_PLC_BLOCK_TYPE_H_

#include <snap7.h>

#include <array>
#include <string>
#include <string_view>

namespace dravik {

struct BlockType {
  std::string_view name;
  int code;                   // the S7 protocol's block type code
  int TS7BlocksList::*count;  // its count in the list of all blocks
};

// In the order of their rows.
inline constexpr std::array<BlockType, 7> kBlockTypes = {{
    {"OB", Block_OB, &TS7BlocksList::OBCount},
    {"FB", Block_FB, &TS7BlocksList::FBCount},
    {"FC", Block_FC, &TS7BlocksList::FCCount},
    {"DB", Block_DB, &TS7BlocksList::DBCount},
    {"SFB", Block_SFB, &TS7BlocksList::SFBCount},
    {"SFC", Block_SFC, &TS7BlocksList::SFCCount},
    {"SDB", Block_SDB, &TS7BlocksList::SDBCount},
}};

// The block type a run surveys: the text its command line names (such as
// "DB", or any other text) and the row of kBlockTypes that text names.
struct SurveyedType {
  std::string text;
  // The row in kBlockTypes; -1 when the text names no block type.
  int row = -1;

  // The type's row, or nullptr for a text that names none.
  const BlockType* type() const;
  // The code the list of the type asks with: the row's, or the first
  // row's (OB) for a text that names none.
  int listCode() const;
  // The code each block's information is asked for with: the row's, or 0
  // for a text that names none.
  int infoCode() const;
};

// The surveyed type of a block type text: exactly one of the names of
// kBlockTypes, else no row.
SurveyedType surveyedTypeOf(std::string_view text);

}  // namespace dravik

#endif  // DRAVIK_PLC_BLOCK_TYPE_H_
