#pragma once
// Driver updates named by their titles alone, for the tests of the search state.
#include <initializer_list>
#include <string>
#include <vector>

#include "drivers/drivers.h"
#include "drivers/scan.h"

namespace vk::test {

inline std::vector<drivers::Update> Updates(std::initializer_list<const char*> titles) {
  std::vector<drivers::Update> out;
  for (const char* t : titles) out.push_back(drivers::Update{.id = std::string("id-") + t, .title = t});
  return out;
}

inline std::vector<std::string> Titles(const drivers::DriverScanState& s) {
  std::vector<std::string> out;
  for (const auto& u : s.updates) out.push_back(u.title);
  return out;
}

}  // namespace vk::test
