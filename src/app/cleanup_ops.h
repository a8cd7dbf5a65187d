#pragma once
// The operations of App that hand over to cleanup, and its keep list in the preferences.
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace vk {

// Scan of cleanup with whether the process is elevated; kept files left out.
Result<Json> ScanCleanup(App& app);
// Clean of cleanup; the first result without an error records the last tidy-up.
Result<Json> RunCleanup(App& app, const std::vector<std::string>& ids);
// The files a clean of one target would delete now, a page at a time.
Result<Json> PreviewCleanup(App& app, const std::string& id, const std::optional<Json>& options);

// The keep list: its entries as texts; an entry checked, then added or removed.
Result<Json> GetCleanupKeep(App& app);
Status AddCleanupKeep(App& app, const std::string& entry);
Status RemoveCleanupKeep(App& app, const std::string& entry);

}  // namespace vk
