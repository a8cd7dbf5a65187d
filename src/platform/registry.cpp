#include "platform/registry.h"

#include "base/text.h"

namespace vk::reg {

namespace {
Error WrongType(std::string_view name) {
  return Error{Strf("unexpected type of registry value %s", Quote(name).c_str()), kErrNotSupported};
}
}  // namespace

Result<std::string> Key::ReadText(std::string_view name) {
  Value v = TRY(Read(name));
  if (v.type != Type::Sz && v.type != Type::ExpandSz) return Fail(WrongType(name));
  return v.text;
}

Result<std::vector<std::uint8_t>> Key::ReadBinary(std::string_view name) {
  Value v = TRY(Read(name));
  if (v.type != Type::Binary) return Fail(WrongType(name));
  return v.bytes;
}

Result<std::uint64_t> Key::ReadInteger(std::string_view name) {
  Value v = TRY(Read(name));
  if (v.type != Type::Dword && v.type != Type::Qword) return Fail(WrongType(name));
  return v.number;
}

Status Key::WriteText(std::string_view name, std::string_view text, Type type) {
  Value v;
  v.type = type;
  v.text = std::string(text);
  return Write(name, v);
}

Status Key::WriteBinary(std::string_view name, std::vector<std::uint8_t> bytes) {
  Value v;
  v.type = Type::Binary;
  v.bytes = std::move(bytes);
  return Write(name, v);
}

Status Key::WriteDword(std::string_view name, std::uint32_t n) {
  Value v;
  v.type = Type::Dword;
  v.number = n;
  return Write(name, v);
}

Status Key::WriteQword(std::string_view name, std::uint64_t n) {
  Value v;
  v.type = Type::Qword;
  v.number = n;
  return Write(name, v);
}

}  // namespace vk::reg
