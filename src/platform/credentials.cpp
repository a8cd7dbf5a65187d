#include "platform/credentials.h"

#include "base/text.h"

namespace vk {

Status CheckCredential(const std::string& service, const std::string& secret) {
  if (secret.size() > kMaxSecretBytes)
    return Fail(
        Strf("the secret is %zu bytes; the credential store keeps at most %zu", secret.size(), kMaxSecretBytes));
  if (service.size() > kMaxServiceBytes)
    return Fail(
        Strf("the service name is %zu bytes; it must be shorter than %zu", service.size(), kMaxServiceBytes + 1));
  return {};
}

}  // namespace vk
