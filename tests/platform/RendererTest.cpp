#include "platform/SdlRenderer.h"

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

SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
    // x, y in canvas coordinates (origin bottom-left), like the draw list.
    int row = s->h - 1 - y;
    Uint32 p = static_cast<Uint32*>(s->pixels)[row * (s->pitch / 4) + x];
    SDL_Color c;
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

bool Near(SDL_Color c, int r, int g, int b, int tolerance = 3) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// Pixels in a canvas rect that differ from the background colour.
int InkIn(SDL_Surface* s, Rect r, int bgR, int bgG, int bgB) {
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
    std::unique_ptr<platform::SdlRenderer> renderer =
        platform::SdlRenderer::CreateOffscreen(log, NAVAZ_ASSETS_DIR, 320, 180);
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
    SDL_Surface* s = renderer->Surface();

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
    SDL_Surface* s = renderer->Surface();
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
    EXPECT_TRUE(Near(PixelAt(renderer->Surface(), 25, 25), 0, 0, 0)) << "nothing in its place";
    std::string text = logText.str();
    const std::string report = "cannot load image icons/none.png";
    EXPECT_NE(text.find("image name outside its folder: ../../etc/passwd"), std::string::npos);
    EXPECT_NE(text.find(report), std::string::npos);
    EXPECT_EQ(text.find(report), text.rfind(report)) << "reported once, not every frame";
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
    auto renderer = platform::SdlRenderer::CreateOffscreen(log, assets, 200, 100);
    engine::render::DrawList list;
    list.AddImage("icons/half.png", {0, 0, 200, 100}, {0, 0, 1, 1}, Color(1, 1, 1));
    // The right half of the image only (SDL's software renderer once drew this wrong for
    // rectangles split along the other diagonal), tinted to half brightness, in the top-right quarter.
    list.AddImage("icons/half.png", {150, 50, 50, 50}, {0.5f, 0, 0.5f, 1}, Color(0.5f, 0.5f, 0.5f));
    renderer->Render(list, Color(0, 0, 0));
    SDL_Surface* s = renderer->Surface();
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
    EXPECT_TRUE(Near(PixelAt(renderer->Surface(), 10, 20), 0, 0, 0)) << "not there yet";
    std::filesystem::create_directories(assets / "cache");
    std::filesystem::copy_file(assets / "icons" / "half.png", assets / "cache" / "avatar.png");
    for (int i = 0; i < 45; ++i)
        renderer->Render(avatar, Color(0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(renderer->Surface(), 10, 20), 255, 0, 0, 16)) << "loaded on a later try";
    renderer.reset();
}

} // namespace
