// The real registry adapter, under Wine or Windows.
#include <gtest/gtest.h>

#include <random>

#include "base/text.h"
#include "platform/native.h"
#include "platform/registry.h"

namespace vk {
namespace {

TEST(WinRegistry, CreateWriteReadEnumerateDelete) {
  auto& r = NativeRegistry();
  std::string base = Strf("Software\\VeskariTest%u", std::random_device{}());
  std::string sub = base + "\\Sub";
  {
    auto key = r.Create(reg::Root::CurrentUser, sub, reg::kSetValue | reg::kQueryValue);
    ASSERT_TRUE(key) << key.error().message;
    ASSERT_TRUE((*key)->WriteText("Text", "caf\xc3\xa9 %SystemRoot%"));
    ASSERT_TRUE((*key)->WriteText("Expand", "%SystemRoot%\\x", reg::Type::ExpandSz));
    ASSERT_TRUE((*key)->WriteBinary("Bin", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE((*key)->WriteDword("Dw", 0xDEADBEEF));
    ASSERT_TRUE((*key)->WriteQword("Qw", 0x0102030405060708ull));
  }
  auto key = r.Open(reg::Root::CurrentUser, sub, reg::kQueryValue);
  ASSERT_TRUE(key);
  EXPECT_EQ(*(*key)->ReadText("Text"), "caf\xc3\xa9 %SystemRoot%");
  EXPECT_EQ(*(*key)->ReadText("Expand"), "%SystemRoot%\\x");  // not expanded
  EXPECT_EQ(*(*key)->ReadBinary("Bin"), (std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(*(*key)->ReadInteger("Dw"), 0xDEADBEEFu);
  EXPECT_EQ(*(*key)->ReadInteger("Qw"), 0x0102030405060708ull);
  EXPECT_FALSE((*key)->ReadText("Dw"));  // wrong type
  EXPECT_FALSE((*key)->ReadInteger("Text"));
  auto names = (*key)->ValueNames();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 5u);
  auto missing_value = (*key)->Read("Nope");
  ASSERT_FALSE(missing_value);
  EXPECT_TRUE(NotFound(missing_value.error()));

  auto parent = r.Open(reg::Root::CurrentUser, base, reg::kEnumerateSubKeys);
  ASSERT_TRUE(parent);
  EXPECT_EQ(*(*parent)->Subkeys(), std::vector<std::string>{"Sub"});

  key->reset();
  ASSERT_TRUE(r.DeleteKey(reg::Root::CurrentUser, sub));
  ASSERT_TRUE(r.DeleteKey(reg::Root::CurrentUser, base));
  auto gone = r.Open(reg::Root::CurrentUser, sub, reg::kQueryValue);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, 2u);
  EXPECT_TRUE(NotFound(gone.error()));
}

}  // namespace
}  // namespace vk
