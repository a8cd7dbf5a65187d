#pragma once
// Late-bound automation (COM IDispatch): objects created by ProgID, their
// methods called and properties read or set by member name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vk {

namespace automation {

struct Object;

// An OLE automation date: days since 1899-12-30, the fraction the time of day, no zone.
struct Date {
  double days = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

// The date read as UTC.
Time ToTime(Date d);

// A value handed to a member: text, a whole number (sent as 32-bit when it fits),
// a boolean, or an object the caller keeps owning.
using Arg = std::variant<std::string, std::int64_t, bool, const Object*>;

// A value a member answered. An object inside is owned and released with the variant;
// value types outside this list read as empty.
struct Variant {
  std::variant<std::monostate, std::string, std::int16_t, std::int32_t, std::int64_t, std::uint32_t, bool, Date,
               std::unique_ptr<Object>>
      value;

  bool Empty() const { return std::holds_alternative<std::monostate>(value); }
  const std::string* Text() const { return std::get_if<std::string>(&value); }
  // Any of the integer kinds, widened.
  std::optional<std::int64_t> Integer() const;
  std::optional<bool> Boolean() const;
  std::optional<Date> AsDate() const;
  // The object, handed over; null when the value is not an object.
  std::unique_ptr<Object> TakeObject();
};

// One automation object, released when destroyed. Member names compare without
// regard to case. Failures carry the HRESULT as their code.
struct Object {
  virtual ~Object() = default;
  virtual Result<Variant> Call(std::string_view method, const std::vector<Arg>& args = {}) = 0;
  virtual Result<Variant> Get(std::string_view property, const std::optional<Arg>& index = std::nullopt) = 0;
  virtual Status Put(std::string_view property, const Arg& value) = 0;
};

// The apartment of one operation: objects are created here and must all be
// released before the operation returns.
struct Apartment {
  virtual ~Apartment() = default;
  virtual Result<std::unique_ptr<Object>> Create(std::string_view progid) = 0;
};

// The object a member answered, or an error naming the member when it answered none.
Result<std::unique_ptr<Object>> ObjectOf(Result<Variant> r, std::string_view member);

// The text of a failed call: the system's words (in the user's language) with
// the HRESULT beside them as 0x%08X unless they name it already, so that rules
// can recognise the code by its digits whatever the language.
std::string FailureText(std::uint32_t hresult, std::string_view words);

}  // namespace automation

struct Automation {
  virtual ~Automation() = default;
  // Initialises a single-threaded apartment on the calling thread (one that was already
  // initialised is accepted), runs the work in it on this thread and uninitialises it on
  // every way out. An initialisation failure reads "COM init: <text>".
  virtual Status Run(const std::function<Status(automation::Apartment&)>& work) = 0;
};

}  // namespace vk
