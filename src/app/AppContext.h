#pragma once
// What every builder of the "App" scene gets: the scene, its registry of services and links,
// the platform services, the settings and the layers the first builder makes. Builders run in
// the order of the list in scene/AppScene.cpp; later ones find the layers filled in and the
// platform services in the registry. Main thread only.

#include <string>
#include <string_view>

#include "app/AppSettings.h"

namespace base {
class ServiceRegistry;
}

namespace engine {
class Camera;
class Node;
class Scene;
class World;
} // namespace engine

namespace platform {
struct Platform;
}

namespace navaz {

struct AppContext {
    engine::World& world;
    engine::Scene& scene;
    // The scene's: a builder hands in here what components and static operations reach
    // (see docs/engine.md, "Wiring").
    base::ServiceRegistry& services;
    platform::Platform& platform;
    const AppSettings& settings;

    // Set by the layers builder.
    engine::Camera* camera = nullptr;       // the keyboard's perspective camera
    engine::Node* stage = nullptr;          // root of the 3D content (the keyboard)
    engine::Node* backdropCanvas = nullptr; // painted behind the 3D content
    engine::Node* uiCanvas = nullptr;       // everything over it
    engine::Node* pages = nullptr;          // one child per page, named as the page
    engine::Node* windows = nullptr;        // modal windows; the last child is on top
    engine::Node* overlay = nullptr;        // fade, loading, toasts: above windows

    // Raw Persian to display text, through the platform's shaper.
    std::string Shape(std::string_view raw) const;
};

} // namespace navaz
