#pragma once
// The progression, the screens' frame and the platform bridges in the "App" scene: the save
// store, GameManager, the window stack with the common dialogs, fade, loading overlay, toasts,
// tutorials, the ad network stand-in and its countdown, analytics, links, reminders.
namespace navaz {

struct AppContext;

// Builds the nodes and fills in the links of these parts in the scene's registry. Run after the
// services and the layers builders.
void BuildProgression(AppContext& ctx);

} // namespace navaz
