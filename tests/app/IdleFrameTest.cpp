// The keyboard page left alone: once it has settled, a frame draws nothing again, uploads no
// texture, rasterizes and measures no text and shapes no Persian text; a press is drawn at
// once and still uploads nothing new.
#include "app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "platform/GlRenderer.h"
#include "platform/Platform.h"
#include "platform/TextShaper.h"

namespace {

TEST(IdleFrames, TheKeyboardPageLeftAloneCostsNoUploadsNoShapingNoDrawing) {
    TempDir dirs{"idle"};
    navaz::AppSettings settings = KeyboardSettings(dirs.path);
    navaz::HeadlessApp app(settings);
    ASSERT_TRUE(app.Ready());
    ASSERT_TRUE(StepUntilKeyboardReady(app));
    // Shaping goes through the app's shaper; counted on the way, still done for real.
    int shaped = 0;
    platform::TextShaper* shaper = app.GetPlatform().textShaper.get();
    ASSERT_NE(shaper, nullptr);
    engine::ui::UiContext::SetShaper([&](std::string_view raw) {
        ++shaped;
        return shaper->Shape(raw);
    });
    engine::ui::UiContext::SetLineShaper([&](std::string_view raw) {
        ++shaped;
        return shaper->ShapeLine(raw);
    });
    // The start-up fade and the first drawn frames settle.
    for (int i = 0; i < 200; ++i) {
        app.Step();
        app.GetApp().Render();
    }
    const platform::GlRenderer::Stats settled = app.Renderer().GetStats();
    const int shapedSettled = shaped;
    for (int i = 0; i < 80; ++i) {
        app.Step();
        app.GetApp().Render();
    }
    const platform::GlRenderer::Stats idle = app.Renderer().GetStats();
    EXPECT_EQ(idle.framesDrawn, settled.framesDrawn) << "nothing moved, nothing drawn";
    EXPECT_EQ(idle.framesSkipped, settled.framesSkipped + 80);
    EXPECT_EQ(idle.textureUploads, settled.textureUploads);
    EXPECT_EQ(idle.linesRasterized, settled.linesRasterized);
    EXPECT_EQ(idle.linesMeasured, settled.linesMeasured);
    EXPECT_EQ(shaped, shapedSettled);

    // A key pressed shows in the very next frame; its colours are not textures.
    navaz::OrgKey* key = navaz::OrgManager::instance->IdToOrgKey(25);
    ASSERT_NE(key, nullptr);
    key->RecorderPressStatusEvent(true);
    app.Step();
    app.GetApp().Render();
    EXPECT_EQ(app.Renderer().GetStats().framesDrawn, idle.framesDrawn + 1);
    EXPECT_EQ(app.Renderer().GetStats().textureUploads, idle.textureUploads);
    key->RecorderPressStatusEvent(false);
    app.Step(60);
    app.GetApp().Render();
    // Back at rest the page settles again.
    const uint64_t drawn = app.Renderer().GetStats().framesDrawn;
    for (int i = 0; i < 20; ++i) {
        app.Step();
        app.GetApp().Render();
    }
    EXPECT_EQ(app.Renderer().GetStats().framesDrawn, drawn);
    engine::ui::UiContext::SetShaper([shaper](std::string_view raw) { return shaper->Shape(raw); });
    engine::ui::UiContext::SetLineShaper([shaper](std::string_view raw) { return shaper->ShapeLine(raw); });
}

} // namespace
