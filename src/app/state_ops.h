#pragma once
// The operations of App on the preferences.
#include <cstdint>

#include "app/app.h"

namespace vk {

Result<Json> GetPrefs(App& app);
Status SetReminderDays(App& app, std::int64_t days);
Status MarkWelcomed(App& app);

}  // namespace vk
