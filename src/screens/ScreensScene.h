#pragma once
// Builds the screens' part of the "App" scene: the window stack with the common dialogs, the
// full-screen fade, the loading overlay, the toasts, the tutorial steps, and the page switcher
// over the pages other builders made. Main thread only.
#include <string>

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace navaz {

class MenuManager;
class ToastSystem;
class LoadingSystem;
class FadeSystem;

struct ScreensScene {
    MenuManager* menu = nullptr;
    engine::Node* windowsRoot = nullptr;
    ToastSystem* toasts = nullptr;
    LoadingSystem* loading = nullptr;
    FadeSystem* fade = nullptr;
};

struct ScreensSceneOptions {
    // Where the windows go (their stack root) and where the fade, loading overlay and toasts go
    // (a layer above the windows); each gets a canvas of its own when not given.
    engine::Node* windowsRoot = nullptr;
    engine::Node* overlay = nullptr;
    // Links of the update dialog, one per store.
    std::string cafebazzarLink = "https://cafebazaar.ir/app/ir.navaz.org";
    std::string myketLink = "https://myket.ir/app/ir.navaz.org";
    std::string iranappsLink = "https://iranapps.ir/app/ir.navaz.org";
};

ScreensScene BuildScreens(engine::Scene& scene, const ScreensSceneOptions& options = {});

// Gives MenuManager the pages present now, in the order of their names: "EnterPage", "MainMenu",
// "Game", "Online", "GamePlayerPage". A page node without a Page component gets one. With a
// pages root, only its descendants count (a 3D node may bear a page's name too).
void CollectPages(engine::Scene& scene, MenuManager& menu, engine::Node* pagesRoot = nullptr);

// Show/Hide motion of a page node (fade and a 12 px slide, 0.25 s).
void AddPageMotion(engine::Node& page);

} // namespace navaz
