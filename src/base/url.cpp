#include "base/url.h"

#include <algorithm>

#include "base/text.h"

namespace vk::url {
namespace {

bool HasScheme(std::string_view ref) {
  auto colon = ref.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  char first = ref[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  return std::all_of(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char);
}

// Drops the last segment written so far, with its slash.
void PopSegment(std::string& out) {
  auto slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// The "." and ".." segments of a path taken out, as RFC 3986 does it.
std::string RemoveDots(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.replace(0, 3, "/");
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.replace(0, 4, "/");
      PopSegment(out);
    } else if (in == "/..") {
      in = "/";
      PopSegment(out);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      auto next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next);
    }
  }
  return out;
}

}  // namespace

std::string Host(std::string_view url, std::string_view* scheme) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  if (scheme) *scheme = url.substr(0, colon);
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    auto end = rest.find(']');
    return end == std::string_view::npos ? std::string() : std::string(rest.substr(1, end - 1));
  }
  return AsciiLower(rest.substr(0, rest.find(':')));
}

bool IsLoopbackHost(std::string_view host) {
  bool ipv4 = host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos &&
              std::count(host.begin(), host.end(), '.') == 3;
  return ipv4 || host == "::1" || host == "localhost";
}

bool SecureOrLoopback(std::string_view url) {
  std::string_view scheme;
  std::string host = Host(url, &scheme);
  if (host.empty()) return false;
  if (IEquals(scheme, "https")) return true;
  // A user part or a backslash could make the client read another host than this check did.
  std::string_view authority = url.substr(scheme.size() + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return IEquals(scheme, "http") && IsLoopbackHost(host) && authority.find_first_of("@\\") == std::string_view::npos;
}

std::string Resolve(std::string_view base, std::string_view ref) {
  if (HasScheme(ref)) return std::string(ref);
  auto scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(ref);
  if (ref.starts_with("//")) return std::string(base.substr(0, scheme_end + 1)) + std::string(ref);
  auto authority_end = base.find_first_of("/?#", scheme_end + 3);
  std::string_view origin = base.substr(0, authority_end);
  std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : base.substr(authority_end);
  std::string_view base_path = rest.substr(0, rest.find_first_of("?#"));
  std::string_view base_query = rest.substr(base_path.size());
  base_query = base_query.substr(0, base_query.find('#'));

  std::string base_without_query = std::string(origin) + std::string(base_path);
  if (ref.empty() || ref.starts_with('#')) return base_without_query + std::string(base_query) + std::string(ref);
  if (ref.starts_with('?')) return base_without_query + std::string(ref);
  std::string_view ref_path = ref.substr(0, ref.find_first_of("?#"));
  std::string_view ref_tail = ref.substr(ref_path.size());
  std::string merged;
  if (ref_path.starts_with('/')) {
    merged = ref_path;
  } else if (base_path.empty()) {
    merged = "/" + std::string(ref_path);
  } else {
    merged = std::string(base_path.substr(0, base_path.rfind('/') + 1)) + std::string(ref_path);
  }
  return std::string(origin) + RemoveDots(std::move(merged)) + std::string(ref_tail);
}

}  // namespace vk::url
