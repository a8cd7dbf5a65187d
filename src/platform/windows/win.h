#pragma once
// Win32 with the narrow macros off; every file that talks to Windows includes this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "base/error.h"

namespace vk {

// The system's text for a Windows error code, without the trailing line break.
std::string WinMessage(DWORD code);

// "op path: text" with the code kept, as file errors read everywhere in the program.
Error WinError(DWORD code, std::string_view op = {}, std::string_view path = {});

// An owned kernel handle.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Reset();
      h = o.h;
      o.h = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  void Reset() {
    if (h) CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

}  // namespace vk
