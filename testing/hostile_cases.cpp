#include "testing/hostile_cases.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace dravik {
namespace {

constexpr std::array<const char*, 7> kBlockTypes = {"OB",  "FB",  "FC", "DB",
                                                    "SFB", "SFC", "SDB"};

// The fields of a line, split at spaces; '' is an empty field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string field;
  while (in >> field) out.push_back(field == "''" ? "" : field);
  return out;
}

}  // namespace

const char* const kHostileCasesFile = DRAVIK_HOSTILE_CASES_FILE;

std::vector<ListedHostileCase> parseHostileCases(const std::string& text) {
  std::vector<ListedHostileCase> cases;
  std::set<std::string> names;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto fail = [&](const std::string& why) {
      throw std::runtime_error("hostile cases, line " + std::to_string(number) +
                               ": " + why);
    };
    std::vector<std::string> f = fields(line);
    if (f.empty() || f[0].starts_with("#")) continue;
    if (f.size() < 3) fail("not NAME ROUTE TYPE [ARGUMENT]...");
    ListedHostileCase c;
    c.name = f[0];
    if (!std::isupper(static_cast<unsigned char>(c.name[0])) ||
        !std::all_of(c.name.begin(), c.name.end(), [](char ch) {
          return std::isalnum(static_cast<unsigned char>(ch)) != 0;
        })) {
      fail("a name is letters and digits, from a capital letter on");
    }
    if (f[1] != "rack" && f[1] != "logo") fail("route is rack or logo");
    c.logo = f[1] == "logo";
    c.blockType = f[2];
    if (std::find(kBlockTypes.begin(), kBlockTypes.end(), c.blockType) ==
        kBlockTypes.end()) {
      fail("no block type " + c.blockType);
    }
    c.plc.assign(f.begin() + 3, f.end());
    if (!names.insert(c.name).second) fail(c.name + " is listed twice");
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<ListedHostileCase> readHostileCases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return parseHostileCases(text.str());
}

}  // namespace dravik
