#include "platform/GlRenderer.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/TempDir.h"
#include "platform/FontSet.h"
#include "platform/Log.h"
#include "platform/TextShaper.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vector2;

// What the renderer drew last.
platform::Picture Shot(platform::GlRenderer& renderer) {
    platform::Picture p;
    renderer.ReadPixels(p);
    return p;
}

SDL_Color PixelAt(const platform::Picture& s, int x, int y) {
    // x, y in canvas coordinates (origin bottom-left), like the draw list.
    const platform::Picture::Rgba c = s.AtFromBottom(x, y);
    return {c.r, c.g, c.b, c.a};
}

bool Near(SDL_Color c, int r, int g, int b, int tolerance = 3) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// Pixels in a canvas rect that differ from the background colour.
int InkIn(const platform::Picture& s, Rect r, int bgR, int bgG, int bgB) {
    int n = 0;
    for (int y = int(r.y); y < int(r.YMax()); ++y)
        for (int x = int(r.x); x < int(r.XMax()); ++x)
            if (!Near(PixelAt(s, x, y), bgR, bgG, bgB, 10)) ++n;
    return n;
}

class OffscreenTest : public ::testing::Test {
  protected:
    std::ostringstream logText;
    platform::StreamLog log{logText};
    std::unique_ptr<platform::GlRenderer> renderer =
        platform::GlRenderer::CreateOffscreen(log, NAVAZ_ASSETS_DIR, 320, 180);
};

TEST_F(OffscreenTest, PaintsShapesWhereTheDrawListPutsThem) {
    ASSERT_TRUE(renderer->Ready()) << logText.str();
    engine::render::DrawList list;
    list.AddRect({10, 10, 40, 30}, Color(1, 0, 0));               // bottom-left, red
    list.AddRoundedRect({200, 100, 100, 60}, 20, Color(0, 0, 1)); // top-right, blue
    list.AddTriangle({100, 10}, {160, 10}, {130, 60}, Color(0, 1, 0));
    list.PushClip({0, 0, 160, 180});
    list.AddRect({150, 150, 40, 20}, Color(1, 1, 0)); // half cut off by the clip
    list.PopClip();
    renderer->Render(list, Color(0, 0, 0));
    const platform::Picture s = Shot(*renderer);

    EXPECT_TRUE(Near(PixelAt(s, 20, 20), 255, 0, 0));
    EXPECT_TRUE(Near(PixelAt(s, 250, 130), 0, 0, 255));
    EXPECT_TRUE(Near(PixelAt(s, 201, 101), 0, 0, 0)) << "rounded corner stays background";
    EXPECT_TRUE(Near(PixelAt(s, 130, 25), 0, 255, 0));
    EXPECT_TRUE(Near(PixelAt(s, 101, 55), 0, 0, 0)) << "outside the triangle";
    EXPECT_TRUE(Near(PixelAt(s, 155, 160), 255, 255, 0));
    EXPECT_TRUE(Near(PixelAt(s, 170, 160), 0, 0, 0)) << "clipped away";
    EXPECT_TRUE(Near(PixelAt(s, 300, 10), 0, 0, 0));
}

TEST_F(OffscreenTest, PaintsShapedPersianTextAndSavesPng) {
    ASSERT_TRUE(renderer->Ready()) << logText.str();
    platform::FriBidiShaper shaper;
    engine::render::DrawList list;
    const float size = 32;
    const std::string display = shaper.Shape("\u0646\u0648\u0627\u0632 12");
    list.AddText(display, {20, 60}, size, Color(1, 1, 1));
    renderer->Render(list, Color(0, 0, 0));
    const platform::Picture s = Shot(*renderer);
    float width = renderer->Metrics().Width(display, size);
    float height = renderer->Metrics().LineHeight(size);
    EXPECT_GT(width, size);
    EXPECT_GT(InkIn(s, {20, 60, width, height}, 0, 0, 0), 100);
    EXPECT_EQ(InkIn(s, {20 + width + 2, 60, 60, height}, 0, 0, 0), 0) << "measure and paint agree";

    const TempDir dir("renderer");
    const auto file = dir / "shot.png";
    ASSERT_TRUE(renderer->SavePng(file));
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 320);
    EXPECT_EQ(back->h, 180);
    SDL_FreeSurface(back);
}

TEST_F(OffscreenTest, MissingImageIsReportedOnceAndDrawsNothing) {
    engine::render::DrawList list;
    list.AddImage("icons/none.png", {0, 0, 50, 50}, {0, 0, 1, 1}, Color(1, 1, 1));
    list.AddImage("../../etc/passwd", {60, 0, 50, 50}, {0, 0, 1, 1}, Color(1, 1, 1));
    renderer->Render(list, Color(0, 0, 0));
    renderer->Render(list, Color(0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(Shot(*renderer), 25, 25), 0, 0, 0)) << "nothing in its place";
    std::string text = logText.str();
    const std::string report = "cannot load image icons/none.png";
    EXPECT_NE(text.find("image name outside its folder: ../../etc/passwd"), std::string::npos);
    EXPECT_NE(text.find(report), std::string::npos);
    EXPECT_EQ(text.find(report), text.rfind(report)) << "reported once, not every frame";
}

// A quad over a rect whose depth runs from `left` at its left edge to `right` at its right.
void DepthQuad(engine::render::DrawList& list, Rect r, float left, float right, Color c) {
    const engine::render::DrawVertex v[4] = {{{r.x, r.y}, c, {}, left},
                                             {{r.XMax(), r.y}, c, {}, right},
                                             {{r.XMax(), r.YMax()}, c, {}, right},
                                             {{r.x, r.YMax()}, c, {}, left}};
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    list.AddTriangles(v, 4, idx, 6);
}

TEST_F(OffscreenTest, TheNearerSurfaceShowsAtEveryPixelWhateverTheOrder) {
    ASSERT_TRUE(renderer->Ready()) << logText.str();
    using engine::render::DepthMode;
    // Red tilts through blue: nearer on the left, farther on the right. No order of the two
    // is right everywhere; the depth buffer is.
    for (bool redFirst : {true, false}) {
        SCOPED_TRACE(redFirst ? "red first" : "blue first");
        engine::render::DrawList list;
        list.SetDepthMode(DepthMode::TestAndWrite);
        auto red = [&] { DepthQuad(list, {20, 40, 280, 100}, -0.5f, 0.5f, Color(1, 0, 0)); };
        auto blue = [&] { DepthQuad(list, {20, 40, 280, 100}, 0, 0, Color(0, 0, 1)); };
        redFirst ? (red(), blue()) : (blue(), red());
        // A second camera's view on the right: its own depth, so far content still shows.
        list.PushClip({240, 0, 80, 180});
        list.ClearDepth();
        DepthQuad(list, {240, 120, 80, 60}, 0.9f, 0.9f, Color(0, 1, 0));
        list.PopClip();
        // UI over everything, whatever depth lies below it.
        list.SetDepthMode(DepthMode::None);
        list.AddRect({150, 80, 20, 20}, Color(1, 1, 0));
        renderer->Render(list, Color(0, 0, 0));
        const platform::Picture s = Shot(*renderer);
        ASSERT_EQ(s.width, 320);
        EXPECT_TRUE(Near(PixelAt(s, 60, 60), 255, 0, 0)) << "red is nearer on the left";
        EXPECT_TRUE(Near(PixelAt(s, 220, 60), 0, 0, 255)) << "blue is nearer on the right";
        EXPECT_TRUE(Near(PixelAt(s, 160, 90), 255, 255, 0)) << "the UI lies on top";
        EXPECT_TRUE(Near(PixelAt(s, 280, 130), 0, 255, 0)) << "a cleared view draws its far content";
        EXPECT_TRUE(Near(PixelAt(s, 230, 130), 0, 0, 255)) << "outside the view's clip nothing changed";
    }
}

TEST_F(OffscreenTest, AnUnchangedFrameIsNotDrawnAgainNorUploadsAnything) {
    ASSERT_TRUE(renderer->Ready()) << logText.str();
    platform::FriBidiShaper shaper;
    const std::string label = shaper.Shape("\u0646\u0648\u0627\u0632");
    engine::render::DrawList list;
    list.AddRoundedRect({10, 10, 120, 60}, 12, Color(0.2f, 0.4f, 0.6f));
    list.AddText(label, {20, 20}, 28, Color(1, 1, 1));
    auto frame = [&](const engine::render::DrawList& l) {
        renderer->Metrics().Width(label, 28); // layout asks every frame
        renderer->Render(l, Color(0, 0, 0));
    };
    frame(list);
    const platform::GlRenderer::Stats first = renderer->GetStats();
    EXPECT_EQ(first.framesDrawn, 1u);
    EXPECT_EQ(first.linesRasterized, 1u);
    EXPECT_EQ(first.linesMeasured, 1u);
    EXPECT_LE(first.drawCalls, 1) << "flat shapes and text from the atlas go out together";
    for (int i = 0; i < 50; ++i)
        frame(list);
    platform::GlRenderer::Stats idle = renderer->GetStats();
    EXPECT_EQ(idle.framesDrawn, 1u);
    EXPECT_EQ(idle.framesSkipped, 50u);
    EXPECT_EQ(idle.textureUploads, first.textureUploads);
    EXPECT_EQ(idle.linesRasterized, 1u);
    EXPECT_EQ(idle.linesMeasured, 1u);

    // Something moves: drawn again, still nothing uploaded for the text it already has.
    engine::render::DrawList moved = list;
    moved.AddRect({200, 100, 10, 10}, Color(1, 0, 0));
    frame(moved);
    EXPECT_EQ(renderer->GetStats().framesDrawn, 2u);
    EXPECT_EQ(renderer->GetStats().textureUploads, first.textureUploads);
    EXPECT_TRUE(Near(PixelAt(Shot(*renderer), 205, 105), 255, 0, 0));
    // A window that was covered asks for the same frame again.
    renderer->Invalidate();
    frame(moved);
    EXPECT_EQ(renderer->GetStats().framesDrawn, 3u);
}

TEST_F(OffscreenTest, TextStaysRightWhileLinesComeAndGo) {
    ASSERT_TRUE(renderer->Ready()) << logText.str();
    // A fixed label beside a big counter that changes every frame for far longer than a line
    // lives: the counter's lines fill the atlas, are dropped and their places reused, and no
    // page is added beyond what the live lines need.
    platform::FriBidiShaper shaper;
    const std::string label = shaper.Shape("\u0622\u0648\u0627\u0632 12");
    auto frameOf = [&](int i) {
        engine::render::DrawList list;
        list.AddText(label, {10, 125}, 26, Color(1, 1, 1));
        list.AddText(std::to_string(1000000 + i * 7919), {10, 0}, 48, Color(1, 0.8f, 0.2f));
        return list;
    };
    auto pixels = [&](Rect r) {
        std::vector<SDL_Color> out;
        const platform::Picture s = Shot(*renderer);
        for (int y = int(r.y); y < int(r.YMax()); ++y)
            for (int x = int(r.x); x < int(r.XMax()); ++x)
                out.push_back(PixelAt(s, x, y));
        return out;
    };
    auto same = [](const std::vector<SDL_Color>& a, const std::vector<SDL_Color>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](SDL_Color x, SDL_Color y) { return x.r == y.r && x.g == y.g && x.b == y.b; });
    };
    const float counterHeight = renderer->Metrics().LineHeight(48);
    ASSERT_LT(counterHeight, 120);
    const Rect labelArea{0, 122, 320, 58}, counterArea{0, 0, 320, counterHeight};
    renderer->Render(frameOf(0), Color(0, 0, 0));
    const std::vector<SDL_Color> labelBefore = pixels(labelArea);
    int mostPages = 0;
    for (int i = 1; i <= 600; ++i) {
        renderer->Render(frameOf(i), Color(0, 0, 0));
        mostPages = std::max(mostPages, renderer->GetStats().atlasPages);
    }
    EXPECT_TRUE(same(pixels(labelArea), labelBefore)) << "the label's line was never disturbed";
    EXPECT_LE(mostPages, 2);
    EXPECT_GT(renderer->GetStats().linesRasterized, 600u);
    // The last counter exactly as a fresh renderer draws it.
    const std::vector<SDL_Color> counter = pixels(counterArea);
    renderer = platform::GlRenderer::CreateOffscreen(log, NAVAZ_ASSETS_DIR, 320, 180);
    renderer->Render(frameOf(600), Color(0, 0, 0));
    EXPECT_TRUE(same(pixels(counterArea), counter)) << "a reused place shows only its own line";
    EXPECT_GT(InkIn(Shot(*renderer), counterArea, 0, 0, 0), 1000);
}

TEST(FontSet, EachGlyphComesFromTheFirstFontThatHasIt) {
    std::ostringstream out;
    platform::StreamLog log(out);
    platform::FontSet both(log), persianOnly(log), latinOnly(log);
    ASSERT_TRUE(both.AddDefaultFonts());
    ASSERT_TRUE(persianOnly.AddFont(platform::FontSet::DefaultPersianFont()));
    ASSERT_TRUE(latinOnly.AddFont(platform::FontSet::DefaultLatinFont()));
    const std::string latin = "Navaz", persian = platform::FriBidiShaper().Shape("\u0646\u0648\u0627\u0632");
    // The Persian font has no Latin letters: they come from the fallback, Persian stays Noto.
    EXPECT_EQ(both.Measure(latin, 24).width, latinOnly.Measure(latin, 24).width);
    EXPECT_NE(both.Measure(latin, 24).width, persianOnly.Measure(latin, 24).width);
    EXPECT_EQ(both.Measure(persian, 24).width, persianOnly.Measure(persian, 24).width);
    // Icons (Font Awesome's play sign) come from the icon font, not as a missing-glyph box.
    platform::FontSet iconsOnly(log);
    ASSERT_TRUE(iconsOnly.AddFont(platform::FontSet::DefaultIconFont()));
    EXPECT_EQ(both.Measure("\uF04B", 24).width, iconsOnly.Measure("\uF04B", 24).width);
    EXPECT_FALSE(both.AddFont("/nonexistent/font.ttf"));
    EXPECT_NE(out.str().find("cannot open font"), std::string::npos);
}

} // namespace

namespace {

TEST(OffscreenImages, SpritesComeFromTheAssetsFolder) {
    // A 2x1 image: red on the left, blue on the right, written where the renderer looks.
    const TempDir dir("assets");
    const auto& assets = dir.path;
    std::filesystem::create_directories(assets / "icons");
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    static_cast<Uint32*>(img->pixels)[0] = SDL_MapRGBA(img->format, 255, 0, 0, 255);
    static_cast<Uint32*>(img->pixels)[1] = SDL_MapRGBA(img->format, 0, 0, 255, 255);
    ASSERT_EQ(IMG_SavePNG(img, (assets / "icons" / "half.png").c_str()), 0);
    SDL_FreeSurface(img);

    std::ostringstream logText;
    platform::StreamLog log(logText);
    auto renderer = platform::GlRenderer::CreateOffscreen(log, assets, 200, 100);
    engine::render::DrawList list;
    list.AddImage("icons/half.png", {0, 0, 200, 100}, {0, 0, 1, 1}, Color(1, 1, 1));
    // The right half of the image only, tinted to half brightness, in the top-right quarter.
    list.AddImage("icons/half.png", {150, 50, 50, 50}, {0.5f, 0, 0.5f, 1}, Color(0.5f, 0.5f, 0.5f));
    renderer->Render(list, Color(0, 0, 0));
    const platform::Picture s = Shot(*renderer);
    EXPECT_TRUE(Near(PixelAt(s, 10, 20), 255, 0, 0, 16)) << logText.str();
    EXPECT_TRUE(Near(PixelAt(s, 190, 20), 0, 0, 255, 16));
    EXPECT_TRUE(Near(PixelAt(s, 196, 75), 0, 0, 128, 16));
    EXPECT_EQ(logText.str().find("cannot load"), std::string::npos);

    // A picture named from the cache folder shows once it has been downloaded, even if a
    // frame asked for it before it was there.
    renderer->SetCachePath(assets / "cache");
    engine::render::DrawList avatar;
    avatar.AddImage("cache:avatar.png", {0, 0, 200, 100}, {0, 0, 1, 1}, Color(1, 1, 1));
    renderer->Render(avatar, Color(0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(Shot(*renderer), 10, 20), 0, 0, 0)) << "not there yet";
    std::filesystem::create_directories(assets / "cache");
    std::filesystem::copy_file(assets / "icons" / "half.png", assets / "cache" / "avatar.png");
    for (int i = 0; i < 45; ++i)
        renderer->Render(avatar, Color(0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(Shot(*renderer), 10, 20), 255, 0, 0, 16)) << "loaded on a later try";
    renderer.reset();
}

} // namespace
