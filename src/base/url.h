#pragma once
// Web addresses: the host of one, whether it may be fetched, and a reference
// (such as a Location header) resolved against the address it came from.
#include <string>
#include <string_view>

namespace vk::url {

// The host of a scheme://host address, in lower case and without brackets or
// port; empty when there is none. `scheme` receives the scheme when given.
std::string Host(std::string_view url, std::string_view* scheme = nullptr);

// Whether this machine is the host: 127.x.x.x, ::1 or localhost.
bool IsLoopbackHost(std::string_view host);

// An https address, or an http one to this machine (which tests serve).
bool SecureOrLoopback(std::string_view url);

// The reference resolved against the base address, as a browser follows a
// link: absolute, scheme-relative, rooted, a query, or a relative path with
// its dot segments removed.
std::string Resolve(std::string_view base, std::string_view ref);

}  // namespace vk::url
