#include <gtest/gtest.h>

#include "base/url.h"

namespace vk {
namespace {

TEST(Url, ResolvesReferencesAsABrowserFollowsThem) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"https://a.test/downloads/version.json", "https://b.test/x", "https://b.test/x"},
      {"https://a.test/downloads/version.json", "HTTP://b.test/x", "HTTP://b.test/x"},
      {"https://a.test/downloads/version.json", "//cdn.test/v.json", "https://cdn.test/v.json"},
      {"https://a.test/downloads/version.json", "/v2/version.json", "https://a.test/v2/version.json"},
      {"https://a.test/downloads/version.json", "new.json", "https://a.test/downloads/new.json"},
      {"https://a.test/downloads/version.json", "../v.json?x=1", "https://a.test/v.json?x=1"},
      {"https://a.test/downloads/version.json", "./a/./b/../c.json", "https://a.test/downloads/a/c.json"},
      {"https://a.test/downloads/version.json", "../../../v.json", "https://a.test/v.json"},
      {"https://a.test/downloads/version.json?old=1", "?new=2", "https://a.test/downloads/version.json?new=2"},
      {"https://a.test:8443/d/v.json", "/x", "https://a.test:8443/x"},
      {"https://a.test", "v.json", "https://a.test/v.json"},
      {"http://127.0.0.1:9/a/b", "", "http://127.0.0.1:9/a/b"},
      {"https://a.test/d/", "..", "https://a.test/"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::Resolve(c.base, c.ref), c.want) << c.base << " + " << c.ref;
}

TEST(Url, SecureOrLoopback) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.test/x", true},
      {"HTTPS://Example.test", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/", true},
      {"http://[::1]:80/", true},
      {"http://localhost/x", true},
      {"http://example.test/x", false},
      {"http://127.0.0.1.example.test/", false},
      {"http://127.0.0.1@example.test/", false},  // the host follows the user
      {"http://user@127.0.0.1/", false},          // no user part on plain http
      {"http://example.test\\@127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"ftp://example.test/", false},
      {"https://", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url::SecureOrLoopback(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace vk
