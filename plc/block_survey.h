// The block survey: lists the blocks of one type, then asks the PLC for
// each block's information record. It writes nothing into the document
// but the failures of the lists; what each block gave is returned, for the
// run to report.
#ifndef DRAVIK_PLC_BLOCK_SURVEY_H_
#define DRAVIK_PLC_BLOCK_SURVEY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plc/block_selection.h"
#include "plc/block_type.h"
#include "plc/plc_client.h"
#include "plc/plc_requests.h"
#include "report/result_document.h"
#include "watch/fingerprint.h"

namespace dravik {

// One block of the survey: its channel name, first the bare key such as
// "DB12:", possibly replaced by the profile's description of the block, and
// the block number the PLC listed.
struct BlockEntry {
  std::string name;
  int number = 0;
};

// A block's stable key, such as "DB12": its type's text and number.
std::string blockKey(const SurveyedType& type, int number);

// What the survey learnt of one block, in the order of the walk.
struct BlockOutcome {
  enum class Kind {
    // `loadSize` and `fingerprint` hold what the block's information
    // record gave.
    Read,
    // `failure` holds the document's text of the failed request;
    // `loadSize` is 0 and `fingerprint` empty.
    Failed,
    // The time limit ran out here: `failure` holds Error 1010's text, and
    // the walk stopped.
    TimeUp,
  };
  Kind kind = Kind::Read;
  std::string name;
  int number = 0;
  // The load size as the PLC's signed 32-bit value, as its channel shows it:
  // a PLC that answers 0xFFFFFFFF gives -1.
  int64_t loadSize = 0;
  BlockFingerprint fingerprint;
  std::string failure;
};

// The survey of one PLC over a standing connection. It makes its requests
// through `requests` (a failed list is reported there), which must outlive
// it.
class BlockSurvey {
 public:
  explicit BlockSurvey(PlcRequests& requests) : requests_(requests) {}

  // Lists all blocks, then the numbers of `type`, and returns them in the
  // PLC's order with their bare keys, those that `selection` (when given)
  // leaves out excepted. A failed list has been reported and gives none.
  std::vector<BlockEntry> listBlocks(const SurveyedType& type,
                                     const BlockSelection* selection);

  // Asks for each entry's information record, in order. The walk stops
  // after a failure of the connection itself, or where the time limit runs
  // out (its last outcome is then TimeUp).
  std::vector<BlockOutcome> readBlockInfo(const SurveyedType& type,
                                          const std::vector<BlockEntry>& table);

 private:
  PlcRequests& requests_;
};

// Writes the outcomes into `document`: a channel with the load size of
// each block read, a condition for each failure.
void writeBlockOutcomes(const SurveyedType& type,
                        const std::vector<BlockOutcome>& outcomes,
                        ResultDocument& document);

}  // namespace dravik

#endif  // DRAVIK_PLC_BLOCK_SURVEY_H_
