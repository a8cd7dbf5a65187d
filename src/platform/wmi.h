#pragma once
// WMI queries in the default namespace (root\cimv2).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace vk {

namespace wmi {

// One property's value. A property WMI reports as null is the monostate, so it
// stays apart from an empty text. Values of other kinds read as null.
using Value = std::variant<std::monostate, std::string, std::int64_t, bool>;

// One row: the selected properties by name, as WMI spells them.
using Row = std::map<std::string, Value>;

// The property's text; nullptr when it is null, missing or not text.
const std::string* Text(const Row& row, std::string_view name);
// The property's whole number; nullptr when it is null, missing or not a number.
const std::int64_t* Integer(const Row& row, std::string_view name);
// The property's boolean; nullptr when it is null, missing or not a boolean.
const bool* Boolean(const Row& row, std::string_view name);

}  // namespace wmi

struct Wmi {
  virtual ~Wmi() = default;
  // Runs one WQL SELECT and answers every row. The query runs on a thread of
  // its own with its own COM apartment; the caller waits for it.
  virtual Result<std::vector<wmi::Row>> Query(std::string_view wql) = 0;
};

}  // namespace vk
