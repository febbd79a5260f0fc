#pragma once
// The "App" scene, assembled in code. Each area of the app (layers, pages, the keyboard,
// windows, panels) is one builder function; BuildAppScene runs them in the order of
// AppSceneBuilders(). A new area is one function in its own file and one line in that list.

#include <vector>

#include "app/AppContext.h"

namespace navaz {

using AppSceneBuilder = void (*)(AppContext& context);

struct NamedBuilder {
    const char* name;
    AppSceneBuilder build;
};

const std::vector<NamedBuilder>& AppSceneBuilders();
void BuildAppScene(AppContext& context);

// The builders of this folder.
// Puts the platform services and the static classes' wiring in the scene's registry; first.
void BuildServices(AppContext& context);
void BuildLayers(AppContext& context);
void BuildEnterPage(AppContext& context);
void BuildMainMenu(AppContext& context);

} // namespace navaz
