#pragma once
// The progression, the screens' frame and the platform bridges in the "App" scene: the save
// store, GameManager, the window stack with the common dialogs, fade, loading overlay, toasts,
// tutorials, the ad network stand-in and its countdown, analytics, links, reminders.
namespace navaz {

struct AppContext;

// Creates the platform services of these parts that the app has not created yet, wires them
// into the static bridges and builds the nodes. Run after the layers builder.
void BuildProgression(AppContext& ctx);

} // namespace navaz
