#include "app/AppIcon.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/scene/Backdrop.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "platform/Files.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"
#include "platform/TextShaper.h"
#include "screens/Palette.h"

namespace navaz {
namespace {

constexpr int ThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// How much of a pixel lies inside a square of `size` with corners of radius `radius` (2×2
// samples), so the rounded edge is smooth at every size.
float Coverage(int x, int y, int size, float radius) {
    float inside = 0;
    for (float dy : {0.25f, 0.75f})
        for (float dx : {0.25f, 0.75f}) {
            const float px = x + dx, py = y + dy;
            const float cx = std::clamp(px, radius, size - radius),
                        cy = std::clamp(py, radius, size - radius);
            inside += std::hypot(px - cx, py - cy) <= radius ? 0.25f : 0;
        }
    return inside;
}

} // namespace

std::span<const int> AppIcon::Sizes() {
    return ThemeSizes;
}

bool AppIcon::Render(int size, platform::Picture& out, platform::Log& log) {
    auto renderer = platform::GlRenderer::CreateOffscreen(log, platform::DefaultAssetsDir(), size, size);
    if (!renderer || !renderer->Ready()) return false;
    engine::ui::UiContext::SetMetrics(&renderer->Metrics());
    const float n = float(size);
    const bool word = size >= 48;
    const std::string name = platform::FriBidiShaper().Shape(word ? "\u0646\u0648\u0627\u0632" : "\u0646");
    engine::World world;
    world.RegisterScene("Icon", [&](engine::Scene& scene) {
        using namespace engine::ui;
        Canvas& canvas = CreateCanvas(scene, "Canvas");
        // The canvas is the app's 1280×720; the icon is its bottom-left square, which is what the
        // renderer's canvas of the icon's size shows.
        engine::Node& background = CreateUiNode(scene, "Background", &canvas.GetNode());
        RectOf(background).Place({0, 0}, {n, n}, {0, 0}, {0, 0});
        Backdrop& backdrop = background.AddComponent<Backdrop>();
        // The page's lattice at about three stars across, its glow behind the name.
        backdrop.focus = {0.5f, 0.5f};
        backdrop.cellSize = n * 0.34f;
        backdrop.glowRadius = n * 0.42f;
        // Brighter than on the page, where it only has to be felt behind the buttons.
        backdrop.lineColor = palette::Turquoise.WithAlpha(0.3f);
        backdrop.starFill = palette::PanelRaised.WithAlpha(0.45f);
        if (size < 32) {
            // Too small for tiles: the lines would only smudge the letter.
            backdrop.lineColor = engine::Color::Clear();
            backdrop.starFill = engine::Color::Clear();
        }
        Text& text = CreateText(background, "Name", name, word ? n * 0.48f : n * 1.1f, palette::Saffron);
        text.bold = true;
        text.wrap = false;
        text.bestFit = true;
        // Noto's line box reaches far above the letters: the box sits low so they sit mid-icon.
        RectOf(text.GetNode())
            .Place({0.5f, 0.5f}, {n * 0.86f, n * (word ? 1.2f : 2.0f)}, {0, word ? n * 0.05f : n * 0.12f});
    });
    world.LoadScene("Icon");
    world.Step();
    engine::render::SceneRenderer painter;
    engine::render::DrawList list;
    painter.Build(world.GetScene(), list);
    renderer->Render(list, palette::NightLapis);
    const bool read = renderer->ReadPixels(out);
    engine::ui::UiContext::SetMetrics(nullptr);
    if (!read) return false;
    const float radius = n * 0.18f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] =
                uint8_t(std::lround(255 * Coverage(x, y, size, radius)));
    return true;
}

bool AppIcon::WriteTheme(const std::filesystem::path& folder, const std::string& name, std::string& error) {
    std::ostringstream messages;
    platform::StreamLog log(messages);
    for (int size : Sizes()) {
        platform::Picture picture;
        if (!Render(size, picture, log)) {
            error = "cannot draw the " + std::to_string(size) + " px icon: " + messages.str();
            return false;
        }
        const std::string square = std::to_string(size) + "x" + std::to_string(size);
        if (!picture.SavePng(folder / square / "apps" / (name + ".png"), &error)) return false;
    }
    return true;
}

} // namespace navaz
