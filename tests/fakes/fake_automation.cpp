#include "fakes/fake_automation.h"

#include "base/text.h"

namespace vk::fakes {

using automation::Arg;
using automation::Variant;

FakeObject& FakeObject::Set(std::string_view name, FakeValue v) {
  members[AsciiLower(name)].value = std::move(v);
  return *this;
}

FakeObject& FakeObject::On(std::string_view name, Handler h) {
  members[AsciiLower(name)].handler = std::move(h);
  return *this;
}

FakeObject& FakeObject::Fail(std::string_view name, Error e) {
  members[AsciiLower(name)].error = std::move(e);
  return *this;
}

FakeObject& FakeObject::FailPut(std::string_view name, Error e) {
  members[AsciiLower(name)].put_error = std::move(e);
  return *this;
}

const FakeValue* FakeObject::Value(std::string_view name) const {
  auto it = members.find(AsciiLower(name));
  if (it == members.end() || !it->second.value) return nullptr;
  return &*it->second.value;
}

FakeObjectPtr MakeObject(std::string label) { return std::make_shared<FakeObject>(std::move(label)); }

FakeObjectPtr MakeCollection(std::vector<FakeValue> items, std::string label) {
  auto c = MakeObject(std::move(label));
  c->Set("Count", static_cast<std::int32_t>(items.size()));
  c->On("Item", [items](const std::vector<Arg>& args) -> Result<FakeValue> {
    const std::int64_t* i = args.size() == 1 ? std::get_if<std::int64_t>(&args[0]) : nullptr;
    if (!i || *i < 1 || *i > static_cast<std::int64_t>(items.size()))
      return vk::Fail("The parameter is incorrect.", 0x80070057);
    return items[static_cast<std::size_t>(*i - 1)];
  });
  return c;
}

namespace {

// The unknown-name answer of IDispatch.
constexpr std::uint32_t kUnknownName = 0x80020006;

std::string Describe(const Arg& a) {
  if (auto s = std::get_if<std::string>(&a)) return Quote(*s);
  if (auto n = std::get_if<std::int64_t>(&a)) return std::to_string(*n);
  if (auto b = std::get_if<bool>(&a)) return *b ? "true" : "false";
  return "object";
}

class FakeHandle final : public automation::Object {
 public:
  FakeHandle(FakeObjectPtr obj, std::shared_ptr<int> live, std::vector<std::string>* log)
      : obj_(std::move(obj)), live_(std::move(live)), log_(log) {
    ++*live_;
  }
  ~FakeHandle() override { --*live_; }
  FakeHandle(const FakeHandle&) = delete;
  FakeHandle& operator=(const FakeHandle&) = delete;

  Result<Variant> Call(std::string_view method, const std::vector<Arg>& args) override { return Access(method, args); }

  Result<Variant> Get(std::string_view property, const std::optional<Arg>& index) override {
    std::vector<Arg> args;
    if (index) args.push_back(*index);
    return Access(property, args);
  }

  Status Put(std::string_view property, const Arg& value) override {
    log_->push_back(obj_->label + "." + std::string(property) + " = " + Describe(value));
    auto& m = obj_->members[AsciiLower(property)];
    if (m.put_error) return vk::Fail(*m.put_error);
    if (auto b = std::get_if<bool>(&value)) m.value = *b;
    if (auto s = std::get_if<std::string>(&value)) m.value = *s;
    if (auto n = std::get_if<std::int64_t>(&value)) m.value = *n;
    obj_->puts.emplace_back(std::string(property), value);
    return {};
  }

 private:
  Result<Variant> Access(std::string_view member, const std::vector<Arg>& args) {
    std::string entry = obj_->label + "." + std::string(member);
    if (!args.empty()) {
      entry += "(";
      for (std::size_t i = 0; i < args.size(); ++i) entry += (i ? ", " : "") + Describe(args[i]);
      entry += ")";
    }
    log_->push_back(entry);
    auto it = obj_->members.find(AsciiLower(member));
    if (it == obj_->members.end()) return vk::Fail("Unknown name.", kUnknownName);
    const auto& m = it->second;
    if (m.error) return vk::Fail(*m.error);
    FakeValue v;
    if (m.handler) {
      v = TRY(m.handler(args));
    } else if (m.value) {
      v = *m.value;
    } else {
      return vk::Fail("Unknown name.", kUnknownName);
    }
    return ToVariant(std::move(v));
  }

  Variant ToVariant(FakeValue v) {
    Variant out;
    std::visit(
        [&](auto&& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, FakeObjectPtr>) {
            if (x) out.value = std::unique_ptr<automation::Object>(std::make_unique<FakeHandle>(x, live_, log_));
          } else if constexpr (!std::is_same_v<T, std::monostate>) {
            out.value = std::forward<decltype(x)>(x);
          }
        },
        std::move(v));
    return out;
  }

  FakeObjectPtr obj_;
  std::shared_ptr<int> live_;
  std::vector<std::string>* log_;
};

}  // namespace

struct FakeApartment final : automation::Apartment {
  FakeAutomation& a;
  explicit FakeApartment(FakeAutomation& owner) : a(owner) {}
  Result<std::unique_ptr<automation::Object>> Create(std::string_view progid) override {
    a.log.push_back("create " + std::string(progid));
    for (const auto& [name, obj] : a.classes)
      if (IEquals(name, progid)) return std::make_unique<FakeHandle>(obj, a.live_, &a.log);
    return vk::Fail("Invalid class string", 0x800401F3);
  }
};

Status FakeAutomation::Run(const std::function<Status(automation::Apartment&)>& work) {
  if (init_error) return vk::Fail(Wrap("COM init", *init_error));
  ++apartments_;
  log.push_back("init");
  int before = *live_;
  FakeApartment apartment(*this);
  Status s = work(apartment);
  if (*live_ != before) leaked_ = true;
  log.push_back("uninit");
  return s;
}

}  // namespace vk::fakes
