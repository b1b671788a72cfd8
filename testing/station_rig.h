// Whole station runs on the fakes: an installation with a profile of a
// CPU 315-2 PN/DP on 127.0.0.1 and the diagnostic profile that names it, a
// PLC that answers the station's parts as that CPU does until a test says
// otherwise, and the Xml pieces of its document.
#ifndef DRAVIK_TESTING_STATION_RIG_H_
#define DRAVIK_TESTING_STATION_RIG_H_

#include <string>

#include "testing/documents.h"
#include "testing/run_rig.h"
#include "testing/szl_answers.h"

namespace dravik {

inline const std::string kStationProfile =
    "IP-Addr....: 127.0.0.1\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7-300\r\n"
    "Description: Press line 7\r\n";

// A station run in an installation of `style` with "Plant.prf" and the
// diagnostic profile that names it, on a PLC that answers as the CPU 315
// does until a test says otherwise.
class StationRig : public RunRig {
 public:
  explicit StationRig(const std::string& style = "Xml\r\n",
                      const std::string& profile = kStationProfile) {
    install(style);
    platform.files["/inst/Plant.prf"] = profile;
    platform.files["/inst/Profiler.Prf"] =
        "SPS-Profile: Plant.prf\r\n" + profile;
    serve(0x0424, 0, kCpu315Mode);
    serve(0x0232, 4, kCpu315Protection);
    serve(0x0132, 4, kCpu315Protection);
    serve(0x0011, 0, kCpu315Identification);
  }

  // The part answers with `wire`, the data the PLC sends after its SZL-ID
  // and index.
  void serve(int id, int index, const Bytes& wire) {
    client.szlAnswers[{id, index}] = asClientReturns(wire);
  }
  // The part is refused (no answer held: "Item not available").
  void refuse(int id, int index) { client.szlAnswers.erase({id, index}); }

  std::string output(const Arguments& arguments) {
    platform.console.clear();
    run(arguments);
    return platform.console;
  }
};

// The summary of the CPU 315's station.
inline const std::string kStationSummary =
    "(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN, key RUN-P, "
    "protection 1";

// The Xml channels of a station, for the parts given.
inline std::string modeChannels(int running, int mode) {
  return lines({"", "<Result><Channel>CPU running</Channel>",
                "<Value>" + std::to_string(running) + "</Value>",
                "<LimitMode>1</LimitMode>", "<LimitMinError>1</LimitMinError>",
                "<LimitErrorMsg>CPU not in RUN</LimitErrorMsg>", "</Result>",
                "", "<Result><Channel>Operating mode</Channel>",
                "<Value>" + std::to_string(mode) + "</Value>",
                "<ValueLookup>dravik.operatingmode</ValueLookup>",
                "</Result>"});
}
inline std::string protectionChannels(int key, int level) {
  return lines({"", "<Result><Channel>Key switch</Channel>",
                "<Value>" + std::to_string(key) + "</Value>",
                "<ValueLookup>dravik.keyswitch</ValueLookup>", "</Result>", "",
                "<Result><Channel>Protection level</Channel>",
                "<Value>" + std::to_string(level) + "</Value></Result>"});
}

}  // namespace dravik

#endif  // DRAVIK_TESTING_STATION_RIG_H_
