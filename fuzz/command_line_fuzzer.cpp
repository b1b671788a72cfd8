// The command line: arguments joined, the fields cut from the parameter
// text, and the text the trace shows. The input is the arguments separated
// by NUL bytes, as the process receives them; a sixth piece and later ones
// are arguments the sensor ignores, and the last piece also serves as the
// profile name that stands in for the diagnostic profile.
#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "plc/fake_plc_client.h"
#include "run/command_line.h"
#include "run/sensor_run.h"

namespace dravik {
namespace {

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

void checkCommandLine(std::string_view input) {
  std::vector<std::string> arguments = splitAt(input, '\0');
  if (input.empty()) arguments.clear();

  FakePlatform platform;
  FakePlcClient client;
  SensorRun run(platform, client);
  readCommandLine(run, arguments);

  FUZZ_CHECK(run.parameterText == joinArguments(arguments));
  FUZZ_CHECK(run.firstArgument ==
             (arguments.empty() ? std::string() : arguments[0]));
  const std::string& text = run.parameterText;
  FUZZ_CHECK(text.empty() || (!isBlankOrControl(text.front()) &&
                              !isBlankOrControl(text.back())));
  FUZZ_CHECK(run.noCheck == (text.find(",NoChk") != std::string::npos));

  std::string joined = text;
  cutFields(run);
  FUZZ_CHECK(run.parameterText == joined + " ");
  FUZZ_CHECK(run.rest.size() <= 99);
  FUZZ_CHECK(run.parameterText.find(run.rest) != std::string::npos);
  FUZZ_CHECK(run.rest.starts_with(run.secondField));
  FUZZ_CHECK(run.secondField.find(' ') == std::string::npos);
  FUZZ_CHECK(run.rest.starts_with(run.blockType));
  FUZZ_CHECK(run.blockTypeIndex >= 0 && run.blockTypeIndex <= 6);

  std::string traced = traceParameterText(
      joined, arguments.empty() ? std::string() : arguments.back());
  FUZZ_CHECK(traced.find(" #") == std::string::npos ||
             joined.starts_with("Profiler.Prf"));
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkCommandLine(dravik::inputText(data, size));
  return 0;
}
