#pragma once
// Path helpers with the lexical rules of each system. `path` is the running
// system's flavour; `winpath` and `posixpath` stay reachable so both rule sets
// can be tested anywhere.
#include <string>
#include <string_view>

namespace vk {

namespace winpath {
inline constexpr char kSeparator = '\\';
bool is_separator(char c);
std::string volume_name(std::string_view p);  // "C:", "\\server\share", "\\?\C:"
bool is_abs(std::string_view p);
std::string clean(std::string_view p);
std::string join(std::initializer_list<std::string_view> parts);
std::string base(std::string_view p);
std::string dir(std::string_view p);
std::string ext(std::string_view p);
std::string from_slash(std::string_view p);
}  // namespace winpath

namespace posixpath {
inline constexpr char kSeparator = '/';
bool is_separator(char c);
std::string volume_name(std::string_view p);  // always ""
bool is_abs(std::string_view p);
std::string clean(std::string_view p);
std::string join(std::initializer_list<std::string_view> parts);
std::string base(std::string_view p);
std::string dir(std::string_view p);
std::string ext(std::string_view p);
std::string from_slash(std::string_view p);
}  // namespace posixpath

#ifdef _WIN32
namespace path = winpath;
#else
namespace path = posixpath;
#endif

}  // namespace vk
