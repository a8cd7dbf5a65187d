#include "app/state_ops.h"

#include "platform/clock.h"
#include "state/state.h"

namespace vk {

Result<Json> GetPrefs(App& app) {
  state::Data d = app.state->Get();
  state::Prefs p{d.welcomed, d.reminder_days, d.DaysSinceTidy(app.sys.clock->Now()), d.appearance};
  return state::ToJson(p);
}

Status SetReminderDays(App& app, std::int64_t days) { return app.state->SetReminderDays(days); }

Status MarkWelcomed(App& app) { return app.state->MarkWelcomed(); }

Status SetAppearance(App& app, const std::string& appearance) { return app.state->SetAppearance(appearance); }

}  // namespace vk
