#pragma once
// The JSON Schemas of schema/, built into the test program, and a validator
// of the keywords they use: type (a name or a list of names), properties,
// required, additionalProperties, items (one schema, or a list with
// additionalItems), minItems, maxItems, enum, anyOf, oneOf and $ref (within a
// file or to another, by "<file>#<JSON pointer>"). A keyword it does not know
// is reported, so a schema never says more than the tests check.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vk::test {

struct SchemaFile {
  std::string_view name;  // "storage.json"
  std::string_view text;
};
// Written by the build from schema/*.json: the operations'.
std::span<const SchemaFile> SchemaFiles();
// And from schema/cli/*.json: what the commands print.
std::span<const SchemaFile> CommandSchemaFiles();

class Schemas {
 public:
  // Every schema file of the operations, or the files given, parsed.
  static Result<Schemas> Load(std::span<const SchemaFile> files = SchemaFiles());
  // Adds or replaces one file, as a test's own schema.
  void Add(std::string name, Json doc);

  // Each way `value` breaks the schema at `ref` ("storage.json#/$defs/Entry"),
  // as "<path in value>: <what is wrong>"; empty when it holds.
  std::vector<std::string> Validate(const Json& value, std::string_view ref) const;
  // Where the answer of operation `name` is defined, or empty when no file
  // names it.
  std::string AnswerRef(std::string_view name) const;
  // Where the list of its arguments is defined, or empty.
  std::string ArgumentsRef(std::string_view name) const;
  // Where the payload of event `name` is defined, or empty.
  std::string EventRef(std::string_view name) const;
  // The schema at `ref`, past any $ref it starts with; nullptr when there is none.
  const Json* At(std::string_view ref) const;
  // Every keyword in the files that Validate would not check, as
  // "<file>#<pointer>: <keyword>".
  std::vector<std::string> UncheckedKeywords() const;
  // Every operation the files name, with its file.
  std::map<std::string, std::string> Operations() const;

 private:
  struct Place {
    std::string file;
    const Json* schema = nullptr;
  };
  Result<Place> Resolve(const std::string& file, std::string_view ref) const;
  void Check(const Json& value, const Place& at, const std::string& path, std::vector<std::string>& errors) const;

  std::map<std::string, Json, std::less<>> docs_;
};

}  // namespace vk::test
