#pragma once
// Binds a typed handler into the operation table: the handler's parameter
// types give the kinds the table checks, and each argument is read here once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/json_text.h"

namespace vk {

// The kind of JSON each parameter type takes; a type with none cannot be an argument.
template <class T>
struct ArgKind;
template <>
struct ArgKind<std::string> : std::integral_constant<Arg, Arg::String> {};
template <>
struct ArgKind<std::int32_t> : std::integral_constant<Arg, Arg::Int32> {};
template <>
struct ArgKind<std::int64_t> : std::integral_constant<Arg, Arg::Int> {};
template <>
struct ArgKind<bool> : std::integral_constant<Arg, Arg::Bool> {};
template <>
struct ArgKind<std::vector<std::string>> : std::integral_constant<Arg, Arg::StringList> {};
template <>
struct ArgKind<Json> : std::integral_constant<Arg, Arg::Object> {};

template <class T>
struct ArgReader {
  static constexpr Arg kKind = ArgKind<T>::value;
  static constexpr bool kOptional = false;
  static T Read(const Json& args, std::size_t i) { return args[i].get<T>(); }
};

// An optional argument may be left off the end of the list, or sent as null
// (what a page's `undefined` becomes in JSON).
template <class T>
struct ArgReader<std::optional<T>> {
  static constexpr Arg kKind = ArgKind<T>::value;
  static constexpr bool kOptional = true;
  static std::optional<T> Read(const Json& args, std::size_t i) {
    if (i >= args.size() || args[i].is_null()) return std::nullopt;
    return args[i].get<T>();
  }
};

template <class P>
using ReaderOf = ArgReader<std::remove_cvref_t<P>>;

// A required argument after an optional one could never be left off.
template <class... P>
constexpr bool OptionalsTrail() {
  const std::array<bool, sizeof...(P)> optional = {ReaderOf<P>::kOptional...};
  bool seen = false;
  for (bool o : optional) {
    if (seen && !o) return false;
    seen = seen || o;
  }
  return true;
}

template <class R, class... P, std::size_t... I>
Result<JsonAnswer> RunBound(R (*handler)(App&, P...), App& app, const Json& args, std::index_sequence<I...>) {
  if constexpr (std::is_same_v<R, Status>) {
    TRY_STATUS(handler(app, ReaderOf<P>::Read(args, I)...));
    return Json(nullptr);
  } else {
    return handler(app, ReaderOf<P>::Read(args, I)...);
  }
}

// One row of the table: the handler takes the App, then its arguments in
// order, each named for the messages. A handler without a result answers
// Status; one whose answer is too large to hold as a value writes its text
// and answers Result<JsonText>.
template <class R, class... P, class... Names>
Operation Bind(std::string_view name, bool gated, R (*handler)(App&, P...), Names... names) {
  static_assert(std::is_same_v<R, Result<Json>> || std::is_same_v<R, Result<JsonText>> || std::is_same_v<R, Status>,
                "a handler answers Result<Json>, Result<JsonText> or Status");
  static_assert(sizeof...(Names) == sizeof...(P), "one name for each argument");
  static_assert(OptionalsTrail<P...>(), "optional arguments come last");
  return Operation{
      name,
      gated,
      {Param{ReaderOf<P>::kKind, std::string_view(names), ReaderOf<P>::kOptional}...},
      [handler](App& app, const Json& args) { return RunBound(handler, app, args, std::index_sequence_for<P...>{}); }};
}

}  // namespace vk
