#pragma once
// The operations of App that hand over to cleanup.
#include "app/app.h"

namespace vk {

// Scan of cleanup with whether the process is elevated.
Result<Json> ScanCleanup(App& app, const Json& args);
// Clean of cleanup; the first result without an error records the last tidy-up.
Result<Json> RunCleanup(App& app, const Json& args);

}  // namespace vk
