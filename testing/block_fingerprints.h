// Block fingerprints the tests of the change watch and of the fingerprint
// taken from Snap7's record share.
#ifndef DRAVIK_TESTING_BLOCK_FINGERPRINTS_H_
#define DRAVIK_TESTING_BLOCK_FINGERPRINTS_H_

#include "watch/fingerprint.h"

namespace dravik {

// The fingerprint of the record line "DB10 load size=1116;MC7 size=1024;local
// data=0;SBB length=20;checksum=1A2B;version=1;language=5;flags=1;code
// date=2026/12/14;interface date=2026/12/14;author=ACME;family=;name=RECIPE".
inline BlockFingerprint recipeFingerprint() {
  BlockFingerprint f;
  f.loadSize = 1116;
  f.mc7Size = 1024;
  f.localData = 0;
  f.sbbLength = 20;
  f.checksum = 0x1A2B;
  f.version = 1;
  f.language = 5;
  f.flags = 1;
  f.codeDate = "2026/12/14";
  f.interfaceDate = "2026/12/14";
  f.author = "ACME";
  f.family = "";
  f.name = "RECIPE";
  return f;
}

// The record's fields of recipeFingerprint(), after the block's name.
inline constexpr char kRecipeFields[] =
    "load size=1116;MC7 size=1024;local data=0;SBB length=20;checksum=1A2B;"
    "version=1;language=5;flags=1;code date=2026/12/14;interface "
    "date=2026/12/14;author=ACME;family=;name=RECIPE";

}  // namespace dravik

#endif  // DRAVIK_TESTING_BLOCK_FINGERPRINTS_H_
