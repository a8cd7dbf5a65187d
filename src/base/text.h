#pragma once
// Text helpers: UTF-8 <-> UTF-16, the message formatting verbs, case folding.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);

#ifdef _WIN32
// Win32 takes wchar_t, which is UTF-16 there.
std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view s);
#endif

// printf-style formatting for the %s, %d and %.1f verbs of messages.
#ifdef _WIN32
std::string strf(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

// %q: the value in double quotes with backslash escapes, as Go's strconv.Quote writes it.
std::string quote(std::string_view s);

// ASCII-only lower/upper case, for identifiers and file names compared "without regard to case".
std::string ascii_lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);

// Unicode-aware lower case (simple case mapping for Latin, Greek, Cyrillic and friends).
std::string lower(std::string_view s);

// Trims Unicode white space from both ends.
std::string_view trim_space(std::string_view s);

}  // namespace vk
