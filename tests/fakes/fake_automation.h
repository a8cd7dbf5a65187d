#pragma once
// An automation object tree. Each FakeObject has members by name (compared
// without regard to case): a stored value, a handler called with the
// arguments, or an error. Objects handed to the code under test are handles
// that count themselves, so a test can check every one was released, and
// every member access is logged.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/automation.h"

namespace vk::fakes {

struct FakeObject;
using FakeObjectPtr = std::shared_ptr<FakeObject>;

// What a member answers; the object kind becomes a fresh handle each time.
using FakeValue = std::variant<std::monostate, std::string, std::int16_t, std::int32_t, std::int64_t, std::uint32_t,
                               bool, automation::Date, FakeObjectPtr>;

struct FakeObject {
  using Handler = std::function<Result<FakeValue>(const std::vector<automation::Arg>& args)>;
  struct Member {
    std::optional<FakeValue> value;
    Handler handler;  // method, or property read with an index
    std::optional<Error> error;
    std::optional<Error> put_error;
  };
  std::string label;                                          // names the object in the log
  std::map<std::string, Member> members;                      // keys lower case
  std::vector<std::pair<std::string, automation::Arg>> puts;  // every successful put, in order

  explicit FakeObject(std::string label = "obj") : label(std::move(label)) {}

  FakeObject& Set(std::string_view name, FakeValue v);
  FakeObject& On(std::string_view name, Handler h);
  FakeObject& Fail(std::string_view name, Error e);
  FakeObject& FailPut(std::string_view name, Error e);
  // The stored value of a member, for assertions.
  const FakeValue* Value(std::string_view name) const;
};

FakeObjectPtr MakeObject(std::string label = "obj");
// A collection as automation exposes it: "Count" and a 1-based "Item".
FakeObjectPtr MakeCollection(std::vector<FakeValue> items, std::string label = "collection");

class FakeAutomation final : public Automation {
 public:
  // Objects the apartment creates, by ProgID (compared without regard to case).
  std::map<std::string, FakeObjectPtr> classes;
  std::optional<Error> init_error;  // answered by run() before any work
  std::vector<std::string> log;     // "label.Member(args)" per access, "create ProgID", "init", "uninit"

  Status Run(const std::function<Status(automation::Apartment&)>& work) override;

  // Handles not yet released; and whether any was still held when its apartment ended.
  int Live() const { return *live_; }
  bool Leaked() const { return leaked_; }
  int Apartments() const { return apartments_; }

 private:
  std::shared_ptr<int> live_ = std::make_shared<int>(0);
  bool leaked_ = false;
  int apartments_ = 0;
  friend struct FakeApartment;
};

}  // namespace vk::fakes
