// The block survey: lists the blocks of one type, names them from the
// profile and reports each block's load-memory size as a channel.
#ifndef DRAVIK_PLC_BLOCK_SURVEY_H_
#define DRAVIK_PLC_BLOCK_SURVEY_H_

#include <string>
#include <string_view>

namespace dravik {

struct SensorRun;

// 0..6 for a parameter text that begins with "OB,", "FB,", "FC,", "DB,",
// "SFB,", "SFC,", "SDB,"; 0 for anything else.
int blockTypeIndexOf(std::string_view rest);

// The S7 block type code of an index 0..6.
int blockTypeCodeOfIndex(int blockTypeIndex);

// The S7 block type code of a block type text; 0 for any other text.
int blockTypeCodeOf(std::string_view blockType);

// Lists all blocks, then the numbers of the run's type into the block table.
void collectBlocks(SensorRun& run, int blockTypeIndex);
// Renames table entries from the profile's "* " description lines.
void mergeDescriptions(SensorRun& run);
// The summary line, only when no error has been reported.
void writeSummary(SensorRun& run);
// One channel per table entry whose block information was read.
void reportBlocks(SensorRun& run);

}  // namespace dravik

#endif  // DRAVIK_PLC_BLOCK_SURVEY_H_
