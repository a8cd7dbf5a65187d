#pragma once
// A system library opened the first time it is needed. The HTTPS client and
// the credential store pull in some forty libraries between them; linked in,
// every start of the program paid for loading them, though most commands
// never ask for either.
#include <dlfcn.h>

#include <string>
#include <utility>

namespace vk::posix {

class Library {
 public:
  // `soname` as the system's package installs it ("libcurl.so.4"); `what`
  // names it in errors.
  Library(const char* soname, std::string what) : what_(std::move(what)) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      error_ = what_ + " is not available: " + (why ? why : soname);
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }

  // Empty when it opened and had every symbol asked for.
  const std::string& Failure() const { return error_; }

  // The function `name` of the library or of those it depends on, as the
  // type of its declaration (`decltype(&name)`); null, and the error set,
  // when it has none.
  template <class Fn>
  Fn Get(const char* name) {
    if (!handle_) return nullptr;
    void* sym = ::dlsym(handle_, name);
    if (!sym && error_.empty()) error_ = what_ + " has no " + name;
    return reinterpret_cast<Fn>(sym);
  }

 private:
  std::string what_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vk::posix
