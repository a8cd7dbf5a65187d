#pragma once
// The Storage view's suggestions for a drive.
#include <string>

#include "advisor/advisor.h"
#include "app/app.h"
#include "overview/overview.h"

namespace vk {

// The advisor's options: the drive as it was asked for, and every other drive
// of the snapshot (compared without regard to case) with its free space.
advisor::Options SuggestionOptions(const std::string& drive, const overview::Snapshot& snapshot, bool is_admin);

Result<Json> GetStorageSuggestions(App& app, const std::string& drive);

}  // namespace vk
