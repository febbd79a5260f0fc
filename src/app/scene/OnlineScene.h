#pragma once
// The online client in the "App" scene: OrgNetworkManager on a node of its own, pointed at the
// service of the settings, with its toasts and loading overlay, and the login state and server
// clock handed to the online timers.
namespace navaz {

struct AppContext;

// Run after the progression builder (the screens' toasts and overlay exist then).
void BuildOnline(AppContext& ctx);

} // namespace navaz
