#pragma once
// Whether this process runs with administrator rights, asked at the moment of each call.

namespace vk::elevation {

// Windows: the process token is elevated. Linux: the effective user is root.
bool IsAdmin();

}  // namespace vk::elevation
