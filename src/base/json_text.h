#pragma once
// JSON text in and out of the program, lossless for names that are not valid
// UTF-8 (legal in Linux file names and process paths).
//
// Such a byte b goes out as the escape "\udcXX" (U+DC00 + b, a lone low
// surrogate). A browser shows it as the replacement character, keeps it in its
// string as it is, and sends it back the same way, so an operation given the
// name back acts on the real file or process. Valid text never produces such an
// escape, so the mapping goes both ways.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"

namespace vk {

// Compact JSON as nlohmann's dump writes it, but never throws: bytes that are
// not valid UTF-8 are written as "\udcXX" escapes.
std::string DumpJson(const Json& value);

// Parses JSON text, turning "\udcXX" escapes (XX from 80 to ff) that stand
// alone, and raw bytes that are not valid UTF-8 inside strings, back into those
// bytes. Nothing when the text is not JSON.
std::optional<Json> ParseJson(std::string_view text);

// Appends the string's text as DumpJson writes it, quotes included.
void AppendJsonString(std::string& out, std::string_view s);

// JSON text already written exactly as DumpJson would write its value: an
// answer of megabytes is written straight from its record, never held as a
// value and as text at once.
struct JsonText {
  std::string text;
};

// Adds a member at the end of the object whose text this is.
void AddMember(JsonText& object, std::string_view key, const Json& value);

// What an operation answers: a value, or its text already written.
using JsonAnswer = std::variant<Json, JsonText>;

// The answer's text: a value dumped, text already written moved out as it is.
std::string DumpAnswer(JsonAnswer&& answer);
// The answer as a value: text already written parsed back. Nothing when that
// text is not JSON.
std::optional<Json> AnswerValue(JsonAnswer&& answer);

}  // namespace vk
