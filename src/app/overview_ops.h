#pragma once
// The operations of App behind the Overview: the snapshot with its hints,
// and the account context (administrator rights, another account).
#include <vector>

#include "app/app.h"
#include "app/hints.h"
#include "overview/overview.h"

namespace vk {

// The hints for a snapshot, asking the startup list, the account and the elevation now.
std::vector<Hint> Hints(App& app, const overview::Snapshot& snapshot);

Result<Json> GetOverview(App& app);
Result<Json> IsAdmin(App& app);
Result<Json> OtherAccount(App& app);

}  // namespace vk
