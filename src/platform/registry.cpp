#include "platform/registry.h"

#include "base/text.h"

namespace vk::reg {

namespace {
Error wrong_type(std::string_view name) {
  return Error{strf("unexpected type of registry value %s", quote(name).c_str()), kErrNotSupported};
}
}  // namespace

Result<std::string> Key::read_text(std::string_view name) {
  Value v = TRY(read(name));
  if (v.type != Type::Sz && v.type != Type::ExpandSz) return fail(wrong_type(name));
  return v.text;
}

Result<std::vector<std::uint8_t>> Key::read_binary(std::string_view name) {
  Value v = TRY(read(name));
  if (v.type != Type::Binary) return fail(wrong_type(name));
  return v.bytes;
}

Result<std::uint64_t> Key::read_integer(std::string_view name) {
  Value v = TRY(read(name));
  if (v.type != Type::Dword && v.type != Type::Qword) return fail(wrong_type(name));
  return v.number;
}

Status Key::write_text(std::string_view name, std::string_view text, Type type) {
  Value v;
  v.type = type;
  v.text = std::string(text);
  return write(name, v);
}

Status Key::write_binary(std::string_view name, std::vector<std::uint8_t> bytes) {
  Value v;
  v.type = Type::Binary;
  v.bytes = std::move(bytes);
  return write(name, v);
}

Status Key::write_dword(std::string_view name, std::uint32_t n) {
  Value v;
  v.type = Type::Dword;
  v.number = n;
  return write(name, v);
}

Status Key::write_qword(std::string_view name, std::uint64_t n) {
  Value v;
  v.type = Type::Qword;
  v.number = n;
  return write(name, v);
}

}  // namespace vk::reg
