#pragma once
// Advice for well-known startup programs: how much each slows sign-in and
// whether it is worth keeping.
#include <string>
#include <string_view>

namespace vk::startup {

struct Advice {
  std::string_view impact;
  std::string_view note;
  std::string_view recommend;
};

// The first row of the table with a keyword inside the lowered name and
// executable name; "low" and empty texts when none matches.
Advice Advise(std::string_view name, std::string_view command);

// The lower-cased file name of the executable in a command line, or empty.
std::string ExeName(std::string_view command);

}  // namespace vk::startup
