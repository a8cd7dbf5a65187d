#include <cstdint>
#include <string>

#include "app/binder.h"
#include "app/operations.h"
#include "platform/clock.h"
#include "state/state.h"

namespace vk {
namespace {

Result<Json> GetPrefs(App& app) {
  state::Data d = app.state->Get();
  state::Prefs p{d.welcomed, d.reminder_days, d.DaysSinceTidy(app.sys.clock->Now()), d.appearance};
  return state::ToJson(p);
}

Status SetReminderDays(App& app, std::int64_t days) { return app.state->SetReminderDays(days); }

Status MarkWelcomed(App& app) { return app.state->MarkWelcomed(); }

// "light" or "system" (dark when Windows is dark).
Status SetAppearance(App& app, const std::string& appearance) { return app.state->SetAppearance(appearance); }

}  // namespace

std::vector<Operation> StateOperations() {
  return {
      Bind("GetPrefs", kOpen, GetPrefs),
      Bind("MarkWelcomed", kOpen, MarkWelcomed),
      Bind("SetAppearance", kOpen, SetAppearance, "appearance"),
      Bind("SetReminderDays", kOpen, SetReminderDays, "days"),
  };
}

}  // namespace vk
