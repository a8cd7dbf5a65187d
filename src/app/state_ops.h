#pragma once
// The operations of App on the preferences.
#include <cstdint>
#include <string>

#include "app/app.h"

namespace vk {

Result<Json> GetPrefs(App& app);
Status SetReminderDays(App& app, std::int64_t days);
Status MarkWelcomed(App& app);
// "light" or "system" (dark when Windows is dark).
Status SetAppearance(App& app, const std::string& appearance);

}  // namespace vk
