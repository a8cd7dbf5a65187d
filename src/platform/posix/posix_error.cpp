#include "platform/posix/posix_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vk {

Error PosixError(int err, std::string_view op, std::string_view path) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  std::uint32_t code = 0x20000000u | static_cast<std::uint32_t>(err);
  switch (err) {
    case ENOENT:
      code = kErrFileNotFound;
      break;
    case ENOTDIR:
      code = kErrPathNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      code = kErrAccessDenied;
      break;
    case EBUSY:
      code = kErrSharingViolation;
      break;
    case ENAMETOOLONG:
      code = kErrFilenameTooLong;
      break;
    default:
      break;
  }
  return Error{SystemErrorText(op, path, text), code};
}

}  // namespace vk
