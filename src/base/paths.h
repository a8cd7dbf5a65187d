#pragma once
// Path helpers with the lexical rules of each system. `path` is the running
// system's flavour; `winpath` and `posixpath` stay reachable so both rule sets
// can be tested anywhere.
#include <string>
#include <string_view>

namespace vk {

namespace winpath {
inline constexpr char kSeparator = '\\';
bool IsSeparator(char c);
std::string VolumeName(std::string_view p);  // "C:", "\\server\share", "\\?\C:"
bool IsAbs(std::string_view p);
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> parts);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
std::string Ext(std::string_view p);
std::string FromSlash(std::string_view p);
}  // namespace winpath

namespace posixpath {
inline constexpr char kSeparator = '/';
bool IsSeparator(char c);
std::string VolumeName(std::string_view p);  // always ""
bool IsAbs(std::string_view p);
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> parts);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
std::string Ext(std::string_view p);
std::string FromSlash(std::string_view p);
}  // namespace posixpath

#ifdef _WIN32
namespace path = winpath;
#else
namespace path = posixpath;
#endif

}  // namespace vk
