#include "support/schema.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/json_text.h"
#include "base/text.h"

namespace vk::test {
namespace {

// Keywords that only describe.
const std::set<std::string, std::less<>> kNotes = {"$schema", "$id", "$defs", "title", "description"};

const std::set<std::string, std::less<>> kChecked = {
    "type",     "enum",  "properties", "required", "additionalProperties", "items", "additionalItems", "minItems",
    "maxItems", "anyOf", "oneOf",      "$ref"};

// Walks a schema object: its keywords, and the schemas inside them.
void FindUnchecked(const Json& s, const std::string& at, std::vector<std::string>& out) {
  if (!s.is_object()) return;
  for (const auto& [key, rule] : s.items()) {
    const std::string here = at + "/" + key;
    if (!kNotes.contains(key) && !kChecked.contains(key)) out.push_back(here);
    if (key == "properties" || key == "$defs") {
      for (const auto& [name, sub] : rule.items()) FindUnchecked(sub, here + "/" + name, out);
    } else if (key == "anyOf" || key == "oneOf" || (key == "items" && rule.is_array())) {
      for (std::size_t i = 0; i < rule.size(); ++i) FindUnchecked(rule[i], here + "/" + std::to_string(i), out);
    } else if (key == "items" || key == "additionalItems" || key == "additionalProperties") {
      FindUnchecked(rule, here, out);
    }
  }
}

bool HasType(const Json& value, std::string_view type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "number") return value.is_number();
  if (type == "integer") {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    double d = value.get<double>();
    return std::isfinite(d) && d == std::floor(d);
  }
  return false;
}

std::string Items(std::size_t n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }

std::string Field(const std::string& path, std::string_view key) { return path + "." + std::string(key); }

}  // namespace

Result<Schemas> Schemas::Load(std::span<const SchemaFile> files) {
  Schemas s;
  for (const auto& f : files) {
    auto doc = ParseJson(f.text);
    if (!doc || !doc->is_object()) return Fail(std::string(f.name) + " is not a JSON object");
    s.Add(std::string(f.name), std::move(*doc));
  }
  return s;
}

void Schemas::Add(std::string name, Json doc) { docs_[std::move(name)] = std::move(doc); }

std::vector<std::string> Schemas::UncheckedKeywords() const {
  std::vector<std::string> out;
  for (const auto& [file, doc] : docs_) FindUnchecked(doc, file + "#", out);
  return out;
}

std::map<std::string, std::string> Schemas::Operations() const {
  std::map<std::string, std::string> out;
  for (const auto& [file, doc] : docs_) {
    if (!doc.contains("properties")) continue;
    for (const auto& [name, answer] : doc["properties"].items()) out[name] = file;
  }
  return out;
}

std::string Schemas::AnswerRef(std::string_view name) const {
  auto ops = Operations();
  auto it = ops.find(std::string(name));
  if (it == ops.end()) return "";
  return it->second + "#/properties/" + std::string(name);
}

std::string Schemas::ArgumentsRef(std::string_view name) const {
  auto ops = Operations();
  auto it = ops.find(std::string(name));
  if (it == ops.end()) return "";
  return it->second + "#/$defs/Arguments/properties/" + std::string(name);
}

std::string Schemas::EventRef(std::string_view name) const {
  for (const auto& [file, doc] : docs_) {
    const Json::json_pointer events("/$defs/Events/properties");
    if (doc.contains(events) && doc.at(events).contains(name))
      return file + "#/$defs/Events/properties/" + std::string(name);
  }
  return "";
}

const Json* Schemas::At(std::string_view ref) const {
  auto at = Resolve("", ref);
  while (at && at->schema->is_object() && at->schema->contains("$ref"))
    at = Resolve(at->file, (*at->schema)["$ref"].get<std::string>());
  return at ? at->schema : nullptr;
}

Result<Schemas::Place> Schemas::Resolve(const std::string& file, std::string_view ref) const {
  auto hash = ref.find('#');
  std::string target = hash == 0 ? file : std::string(ref.substr(0, hash));
  auto doc = docs_.find(target);
  if (doc == docs_.end()) return Fail("no schema file " + Quote(target));
  std::string pointer = hash == std::string_view::npos ? "" : std::string(ref.substr(hash + 1));
  Json::json_pointer ptr(pointer);
  if (!doc->second.contains(ptr)) return Fail("no " + Quote(pointer) + " in " + target);
  return Place{target, &doc->second.at(ptr)};
}

std::vector<std::string> Schemas::Validate(const Json& value, std::string_view ref) const {
  std::vector<std::string> errors;
  auto at = Resolve("", ref);
  if (!at) return {at.error().message};
  Check(value, *at, "$", errors);
  return errors;
}

void Schemas::Check(const Json& value, const Place& at, const std::string& path,
                    std::vector<std::string>& errors) const {
  const Json& s = *at.schema;
  if (s.is_boolean()) {
    if (!s.get<bool>()) errors.push_back(path + ": no value is allowed here");
    return;
  }
  if (!s.is_object()) {
    errors.push_back(path + ": the schema here is not an object");
    return;
  }
  for (const auto& [key, rule] : s.items()) {
    if (kNotes.contains(key)) continue;
    if (key == "type") {
      std::vector<std::string> types;
      if (rule.is_string())
        types.push_back(rule.get<std::string>());
      else
        for (const auto& t : rule) types.push_back(t.get<std::string>());
      if (std::none_of(types.begin(), types.end(), [&](const std::string& t) { return HasType(value, t); })) {
        std::string want;
        for (const auto& t : types) want += (want.empty() ? "" : " or ") + t;
        errors.push_back(path + ": is " + std::string(value.type_name()) + ", not " + want);
      }
    } else if (key == "enum") {
      if (std::find(rule.begin(), rule.end(), value) == rule.end())
        errors.push_back(path + ": " + DumpJson(value) + " is not one of " + DumpJson(rule));
    } else if (key == "properties") {
      if (!value.is_object()) continue;
      for (const auto& [name, sub] : rule.items())
        if (value.contains(name)) Check(value[name], {at.file, &sub}, Field(path, name), errors);
    } else if (key == "required") {
      if (!value.is_object()) continue;
      for (const auto& name : rule)
        if (!value.contains(name.get<std::string>()))
          errors.push_back(path + ": missing field " + Quote(name.get<std::string>()));
    } else if (key == "additionalProperties") {
      if (!value.is_object()) continue;
      const Json* known = s.contains("properties") ? &s["properties"] : nullptr;
      for (const auto& [name, sub] : value.items()) {
        if (known && known->contains(name)) continue;
        if (rule.is_boolean() && !rule.get<bool>())
          errors.push_back(path + ": unexpected field " + Quote(name));
        else
          Check(sub, {at.file, &rule}, Field(path, name), errors);
      }
    } else if (key == "items") {
      if (!value.is_array()) continue;
      // A list of schemas holds the first items, each by its place; "additionalItems" the rest.
      const Json* rest = rule.is_array() ? (s.contains("additionalItems") ? &s["additionalItems"] : nullptr) : &rule;
      for (std::size_t i = 0; i < value.size(); ++i) {
        const Json* item = rule.is_array() && i < rule.size() ? &rule[i] : rest;
        if (!item) continue;
        if (item->is_boolean() && !item->get<bool>()) {
          errors.push_back(path + ": holds " + Items(value.size()) + ", at most " +
                           Items(rule.is_array() ? rule.size() : 0));
          break;
        }
        Check(value[i], {at.file, item}, path + "[" + std::to_string(i) + "]", errors);
      }
    } else if (key == "additionalItems") {
      // read with "items"
    } else if (key == "minItems" || key == "maxItems") {
      if (!value.is_array()) continue;
      const auto bound = rule.get<std::size_t>();
      if (key == "minItems" ? value.size() < bound : value.size() > bound)
        errors.push_back(path + ": holds " + Items(value.size()) + ", " +
                         (key == "minItems" ? "at least " : "at most ") + std::to_string(bound));
    } else if (key == "anyOf" || key == "oneOf") {
      std::size_t held = 0;
      std::vector<std::string> first;
      for (const auto& option : rule) {
        std::vector<std::string> e;
        Check(value, {at.file, &option}, path, e);
        if (e.empty())
          ++held;
        else if (first.empty())
          first = std::move(e);
      }
      if (held == 0)
        errors.push_back(path + ": matches none of " + key + (first.empty() ? "" : " (first: " + first[0] + ")"));
      else if (key == "oneOf" && held > 1)
        errors.push_back(path + ": matches " + std::to_string(held) + " options of oneOf, not one");
    } else if (key == "$ref") {
      auto target = Resolve(at.file, rule.get<std::string>());
      if (!target)
        errors.push_back(path + ": " + target.error().message);
      else
        Check(value, *target, path, errors);
    } else {
      errors.push_back(path + ": the schema uses " + Quote(key) + ", which this validator does not check");
    }
  }
}

}  // namespace vk::test
