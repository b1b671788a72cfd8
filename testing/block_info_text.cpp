#include "testing/block_info_text.h"

namespace dravik {

std::string blockInfoText(const TS7BlockInfo& info) {
  return "type " + std::to_string(info.BlkType) + ", DB" +
         std::to_string(info.BlkNumber) + ", language " +
         std::to_string(info.BlkLang) + ", flags " +
         std::to_string(info.BlkFlags) + ", load " +
         std::to_string(info.LoadSize) + ", code " + info.CodeDate +
         ", interface " + info.IntfDate + ", SBB " +
         std::to_string(info.SBBLength) + ", local " +
         std::to_string(info.LocalData) + ", MC7 " +
         std::to_string(info.MC7Size) + ", author '" + info.Author +
         "', family '" + info.Family + "', name '" + info.Header +
         "', version " + std::to_string(info.Version) + ", checksum " +
         std::to_string(info.CheckSum);
}

}  // namespace dravik
