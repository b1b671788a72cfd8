// The family of the PLC a profile describes, derived once from the profile's
// type text: an S7 PLC, reached by rack and slot and asked for its clock, or
// a LOGO!, reached by a pair of TSAPs and never asked for a clock.
#ifndef DRAVIK_PLC_PLC_FAMILY_H_
#define DRAVIK_PLC_PLC_FAMILY_H_

#include <string_view>

namespace dravik {

enum class PlcFamily { S7, Logo };

// The one type text that names a LOGO!.
inline constexpr std::string_view kLogoType = "LOGO!";

// The family of the type text: LOGO! for exactly kLogoType, in its case and
// without any blank around it; S7 for every other text, the empty one too.
inline PlcFamily plcFamilyOf(std::string_view typeText) {
  return typeText == kLogoType ? PlcFamily::Logo : PlcFamily::S7;
}

// True when the family is connected by a pair of TSAPs; false when by rack
// and slot.
inline bool connectsByTsaps(PlcFamily family) {
  return family == PlcFamily::Logo;
}

// True when the family has a clock the run reads after connecting.
inline bool hasClock(PlcFamily family) { return family != PlcFamily::Logo; }

}  // namespace dravik

#endif  // DRAVIK_PLC_PLC_FAMILY_H_
