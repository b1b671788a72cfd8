// A block's fingerprint taken from the information record Snap7 filled: the
// one place where the change watch's fingerprint meets Snap7's record.
#ifndef DRAVIK_PLC_BLOCK_FINGERPRINT_H_
#define DRAVIK_PLC_BLOCK_FINGERPRINT_H_

#include <snap7.h>

#include "watch/fingerprint.h"

namespace dravik {

// The fingerprint of a record Snap7 filled. Numbers are taken in the widths
// the PLC sends them (4 bytes for the load size, 2 for the MC7 size, local
// data, SBB length and checksum, 1 for version, language and flags); the
// dates are read up to their first zero byte, at most their array's size;
// author, family and name are the eight bytes the PLC sent, escaped.
BlockFingerprint fingerprintOf(const TS7BlockInfo& info);

}  // namespace dravik

#endif  // DRAVIK_PLC_BLOCK_FINGERPRINT_H_
