#pragma once
// The operations of App that hand over to cleanup.
#include "app/app.h"

namespace vk {

// Scan of cleanup with whether the process is elevated.
Result<json> ScanCleanup(App& app, const json& args);
// Clean of cleanup; the first result without an error records the last tidy-up.
Result<json> RunCleanup(App& app, const json& args);

}  // namespace vk
