#include "family.h"

#include <algorithm>

namespace plcsim {
namespace {

const Family kFamilies[] = {
    {.name = "s7-300", .pduSize = 240, .rack = 0, .slots = {2}},
    // A real S7-400 answers on its CPU's slot; 3 is the usual one.
    {.name = "s7-400", .pduSize = 480, .rack = 0, .slots = {3}},
    {.name = "s7-1200",
     .pduSize = 240,
     .rack = 0,
     .slots = {1, 0},
     .listAllRefusal = kFunctionNotAvailable,
     .listOfTypeRefusal = kFunctionNotAvailable,
     .blockInfoRefusal = kFunctionNotAvailable,
     .clockRefusal = kFunctionNotAvailable,
     // 0x001C as python-snap7 issue #710 reports it; 0x011C, one record of
     // the same list, with it. For 0x011C, 0x0232 and 0x0132 no report of
     // a real S7-1200 was found: refusing them and serving 0x0424, 0x0011
     // and the diagnostic buffer is our choice (--station serve= and
     // refuse= play any other).
     .szlRefusals = {{0x001C, kNoSuchSzlId},
                     {0x011C, kNoSuchSzlId},
                     {0x0232, kNoSuchSzlId},
                     {0x0132, kNoSuchSzlId}}},
    {.name = "s7-1500",
     .pduSize = 480,
     .rack = 0,
     .slots = {1},
     .listAllRefusal = kFunctionNotAvailable,
     .listOfTypeRefusal = kFunctionNotAvailable,
     .blockInfoRefusal = kFunctionNotAvailable,
     .clockRefusal = kFunctionNotAvailable,
     // It serves 0x0011 and 0x001C. 0x0232 and 0x0132 are refused as on the
     // s7-1200, 0x0424 served: our choice, as no report was found.
     .szlRefusals = {{0x0232, kNoSuchSzlId}, {0x0132, kNoSuchSzlId}}},
    {.name = "protected",
     .pduSize = 240,
     .rack = 0,
     .slots = {2},
     .blockInfoRefusal = kProtectionLevel},
};

}  // namespace

bool Family::acceptsTsap(int tsap) const {
  if (tsap < 0) return false;
  // The low byte of a remote TSAP is the rack (3 bits) and the slot (5
  // bits); the high byte, the connection type, is not looked at.
  int rackOfTsap = (tsap >> 5) & 0x07;
  int slotOfTsap = tsap & 0x1F;
  return rackOfTsap == rack &&
         std::find(slots.begin(), slots.end(), slotOfTsap) != slots.end();
}

const Family* findFamily(std::string_view name) {
  for (const Family& family : kFamilies) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

std::vector<std::string> familyNames() {
  std::vector<std::string> names;
  for (const Family& family : kFamilies) names.emplace_back(family.name);
  return names;
}

}  // namespace plcsim
