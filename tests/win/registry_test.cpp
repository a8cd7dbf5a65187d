// The real registry adapter, under Wine or Windows.
#include <gtest/gtest.h>

#include <random>

#include "base/text.h"
#include "platform/native.h"
#include "platform/registry.h"

namespace vk {
namespace {

TEST(WinRegistry, CreateWriteReadEnumerateDelete) {
  auto& r = native_registry();
  std::string base = strf("Software\\VeskariTest%u", std::random_device{}());
  std::string sub = base + "\\Sub";
  {
    auto key = r.create(reg::Root::CurrentUser, sub, reg::kSetValue | reg::kQueryValue);
    ASSERT_TRUE(key) << key.error().message;
    ASSERT_TRUE((*key)->write_text("Text", "caf\xc3\xa9 %SystemRoot%"));
    ASSERT_TRUE((*key)->write_text("Expand", "%SystemRoot%\\x", reg::Type::ExpandSz));
    ASSERT_TRUE((*key)->write_binary("Bin", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE((*key)->write_dword("Dw", 0xDEADBEEF));
    ASSERT_TRUE((*key)->write_qword("Qw", 0x0102030405060708ull));
  }
  auto key = r.open(reg::Root::CurrentUser, sub, reg::kQueryValue);
  ASSERT_TRUE(key);
  EXPECT_EQ(*(*key)->read_text("Text"), "caf\xc3\xa9 %SystemRoot%");
  EXPECT_EQ(*(*key)->read_text("Expand"), "%SystemRoot%\\x");  // not expanded
  EXPECT_EQ(*(*key)->read_binary("Bin"), (std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(*(*key)->read_integer("Dw"), 0xDEADBEEFu);
  EXPECT_EQ(*(*key)->read_integer("Qw"), 0x0102030405060708ull);
  EXPECT_FALSE((*key)->read_text("Dw"));  // wrong type
  EXPECT_FALSE((*key)->read_integer("Text"));
  auto names = (*key)->value_names();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 5u);
  auto missing_value = (*key)->read("Nope");
  ASSERT_FALSE(missing_value);
  EXPECT_TRUE(not_found(missing_value.error()));

  auto parent = r.open(reg::Root::CurrentUser, base, reg::kEnumerateSubKeys);
  ASSERT_TRUE(parent);
  EXPECT_EQ(*(*parent)->subkeys(), std::vector<std::string>{"Sub"});

  key->reset();
  ASSERT_TRUE(r.delete_key(reg::Root::CurrentUser, sub));
  ASSERT_TRUE(r.delete_key(reg::Root::CurrentUser, base));
  auto gone = r.open(reg::Root::CurrentUser, sub, reg::kQueryValue);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, 2u);
  EXPECT_TRUE(not_found(gone.error()));
}

}  // namespace
}  // namespace vk
