// A block's information as Snap7's client filled it, written out whole on
// one line, so that a test compares every field at once.
#ifndef DRAVIK_TESTING_BLOCK_INFO_TEXT_H_
#define DRAVIK_TESTING_BLOCK_INFO_TEXT_H_

#include <snap7.h>

#include <string>

namespace dravik {

// "type 10, DB1, language 5, flags 1, load 112, code 1999/11/18, interface
// 1999/11/18, SBB 20, local 0, MC7 20, author '', family '', name '',
// version 1, checksum 0": every field of `info`, numbers in decimal.
std::string blockInfoText(const TS7BlockInfo& info);

}  // namespace dravik

#endif  // DRAVIK_TESTING_BLOCK_INFO_TEXT_H_
