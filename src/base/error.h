#pragma once
// Errors are values: every fallible call returns std::expected.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vk {

// Windows system error codes, used by every platform so rules can recognise them.
inline constexpr std::uint32_t kErrFileNotFound = 2;
inline constexpr std::uint32_t kErrPathNotFound = 3;
inline constexpr std::uint32_t kErrAccessDenied = 5;
inline constexpr std::uint32_t kErrSharingViolation = 32;
inline constexpr std::uint32_t kErrNotSupported = 50;
inline constexpr std::uint32_t kErrFilenameTooLong = 206;
inline constexpr std::uint32_t kErrNoMoreItems = 259;
inline constexpr std::uint32_t kErrNotFound = 1168;
inline constexpr std::uint32_t kErrCancelled = 1223;  // also: the user declined a prompt

struct Error {
  std::string message;
  std::uint32_t code = 0;  // system code when one caused it, else 0
  bool usage = false;      // the call itself was wrong (unknown operation, bad arguments)
};

// An answer that may be an error. A thin class over std::expected, so that
// an answer dropped without a look fails the build: an intended discard says
// (void).
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}  // NOLINT(google-explicit-constructor)
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message, std::uint32_t code = 0) {
  return std::unexpected(Error{std::move(message), code});
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }
inline std::unexpected<Error> UsageError(std::string message) {
  return std::unexpected(Error{std::move(message), 0, true});
}

inline bool NotFound(const Error& e) {
  return e.code == kErrFileNotFound || e.code == kErrPathNotFound || e.code == kErrNotFound;
}
inline bool AccessDenied(const Error& e) { return e.code == kErrAccessDenied; }

// The text of a failed system call: "op path: text", or "op: text" without
// a path, or the bare text without an operation.
inline std::string SystemErrorText(std::string_view op, std::string_view path, std::string_view text) {
  std::string msg;
  if (!op.empty()) {
    msg += op;
    if (!path.empty()) {
      msg += ' ';
      msg += path;
    }
    msg += ": ";
  }
  return msg += text;
}

// "op: %w" — a wrapped error keeps its code.
inline Error Wrap(std::string_view prefix, const Error& e) {
  return Error{std::string(prefix) + ": " + e.message, e.code};
}

}  // namespace vk

// TRY(expr): yields the value of an expected, or returns its error from the enclosing function.
#define TRY(expr)                                                       \
  ({                                                                    \
    auto&& vk_try_r = (expr);                                           \
    if (!vk_try_r) return std::unexpected(std::move(vk_try_r).error()); \
    std::move(vk_try_r).value();                                        \
  })

// TRY_STATUS(expr): the same for expected<void>.
#define TRY_STATUS(expr)                                                  \
  do {                                                                    \
    auto&& vk_try_r_ = (expr);                                            \
    if (!vk_try_r_) return std::unexpected(std::move(vk_try_r_).error()); \
  } while (0)
