#pragma once
// The operations of App that hand over to cleanup.
#include <string>
#include <vector>

#include "app/app.h"

namespace vk {

// Scan of cleanup with whether the process is elevated.
Result<Json> ScanCleanup(App& app);
// Clean of cleanup; the first result without an error records the last tidy-up.
Result<Json> RunCleanup(App& app, const std::vector<std::string>& ids);

}  // namespace vk
