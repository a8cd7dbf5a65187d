#pragma once
// Text helpers: UTF-8 <-> UTF-16, the message formatting verbs, case folding.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i,
// or returns -1 and advances one byte when the sequence is not valid
// (overlong forms, values past U+10FFFF, and surrogates unless `surrogates`
// allows their own three bytes, as WTF-8 does).
long DecodeUtf8(std::string_view s, std::size_t& i, bool surrogates = false);

// Text that is not valid becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// WTF-8: a lone surrogate, which Windows allows in names, travels as its own
// three bytes, so a name read from the system converts back to the same UTF-16.
std::u16string Wtf8ToUtf16(std::string_view s);
std::string Utf16ToWtf8(std::u16string_view s);
// The same into `out`, which has room for three bytes per unit; answers the
// bytes written. For loops that gather many names into one buffer.
std::size_t Utf16ToWtf8(std::u16string_view s, char* out);

#ifdef _WIN32
// Win32 takes wchar_t, which is UTF-16 there; names survive both ways (WTF-8).
std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view s);
#endif

// printf-style formatting for the %s, %d and %.1f verbs of messages.
#ifdef _WIN32
std::string Strf(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string Strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

// %q: the value in double quotes with backslash escapes, as Go's strconv.Quote writes it.
std::string Quote(std::string_view s);

// ASCII-only lower/upper case, for identifiers and file names compared "without regard to case".
std::string AsciiLower(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
bool IStartsWith(std::string_view s, std::string_view prefix);
bool IEndsWith(std::string_view s, std::string_view suffix);

// Unicode-aware lower case (simple case mapping for Latin, Greek, Cyrillic and friends).
std::string Lower(std::string_view s);

// Trims Unicode white space from both ends.
std::string_view TrimSpace(std::string_view s);

}  // namespace vk
