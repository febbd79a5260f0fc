#include "app/HeadlessApp.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/SaveBytes.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"

namespace {

using engine::Color;
using engine::Vector2;

// An app whose data and cache folders are in the test's own folder.
navaz::AppSettings SettingsIn(const TempDir& dirs) {
    navaz::AppSettings s;
    s.dataDir = dirs / "data";
    s.cacheDir = dirs / "cache";
    return s;
}

SDL_Color Pixel(SDL_Surface* s, int x, int yTop) {
    SDL_LockSurface(s);
    Uint8* row = static_cast<Uint8*>(s->pixels) + yTop * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    SDL_Color c;
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

int Distance(SDL_Color a, SDL_Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels in a box (top-left origin) that are near `target`.
int CountNear(SDL_Surface* s, int x0, int y0, int x1, int y1, SDL_Color target, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Distance(Pixel(s, x, y), target) <= tolerance) ++n;
    return n;
}

// A small scene: a red box in front of the camera and a Persian label in saffron.
void BuildTestScene(engine::Scene& scene, const std::string& displayLabel) {
    engine::Node& cam = scene.CreateNode("Camera");
    cam.SetLocalPosition({0, 2, -6});
    cam.SetLocalEulerAngles({18, 0, 0});
    engine::Camera& camera = cam.AddComponent<engine::Camera>();
    camera.backgroundColor = Color(0.06f, 0.13f, 0.2f);
    engine::Node& box = scene.CreateNode("Box");
    box.SetLocalEulerAngles({0, 30, 0});
    auto& mesh = box.AddComponent<engine::MeshRenderer>();
    mesh.material.color = Color(0.9f, 0.2f, 0.2f);
    mesh.size = {2, 1, 2};
    auto& canvas = engine::ui::CreateCanvas(scene, "Canvas");
    auto& label =
        engine::ui::CreateText(canvas.GetNode(), "Label", displayLabel, 64, Color(0.88f, 0.65f, 0.15f));
    engine::ui::RectOf(label.GetNode()).Place({0.5f, 1}, {800, 120}, {0, -20}, {0.5f, 1});
}

TEST(Headless, RendersABoxMeshAndAPersianLabelToPng) {
    TempDir dirs{"app"};
    navaz::HeadlessApp app(SettingsIn(dirs));
    ASSERT_TRUE(app.Ready());
    const std::string label =
        app.GetPlatform().textShaper->Shape("\u0646\u0648\u0627\u0632 \u06F1\u06F4\u06F0\u06F3");
    app.GetWorld().RegisterScene("Test", [&](engine::Scene& s) { BuildTestScene(s, label); });
    ASSERT_TRUE(app.GetWorld().LoadScene("Test"));
    app.Step();
    const auto file = dirs.path / "test-scene.png";
    ASSERT_TRUE(app.Screenshot(file));
    // NAVAZ_KEEP_SCREENSHOTS=DIR keeps a copy to look at.
    if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS")) {
        std::filesystem::create_directories(keep);
        std::filesystem::copy_file(file, std::filesystem::path(keep) / "test-scene.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Read back what was written, not what is in memory.
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 1280);
    EXPECT_EQ(png->h, 720);
    const SDL_Color background{15, 33, 51, 255};
    EXPECT_LE(Distance(Pixel(png, 20, 700), background), 6) << "corner shows the camera's background";
    // The box is in the middle: reddish pixels with at least two shades (lit top, darker sides).
    int red = 0, shades = 0;
    std::vector<int> seen;
    for (int y = 250; y < 560; y += 2)
        for (int x = 440; x < 840; x += 2) {
            SDL_Color c = Pixel(png, x, y);
            if (c.r > 80 && c.r > c.g * 2 && c.r > c.b * 2) {
                ++red;
                if (std::none_of(seen.begin(), seen.end(), [&](int v) { return std::abs(v - c.r) < 12; })) {
                    seen.push_back(c.r);
                    ++shades;
                }
            }
        }
    EXPECT_GT(red, 2000);
    EXPECT_GE(shades, 2) << "faces are shaded apart";
    // The label: saffron ink in the top band, nothing of it lower down.
    const SDL_Color saffron{224, 166, 38, 255};
    EXPECT_GT(CountNear(png, 240, 20, 1040, 140, saffron, 60), 500);
    EXPECT_EQ(CountNear(png, 0, 600, 1280, 720, saffron, 60), 0);
    SDL_FreeSurface(png);
}

TEST(Headless, SplashWaitsTwoSecondsThenShowsEnterPage) {
    TempDir dirs{"app"};
    navaz::HeadlessApp app(SettingsIn(dirs));
    app.Step(79); // 1.975 s of game time
    EXPECT_EQ(app.GetScene().Name(), "Splash");
    app.Step(2);
    ASSERT_EQ(app.GetScene().Name(), "App");
    engine::Node* page = app.GetScene().Find("Canvas/Pages/EnterPage");
    ASSERT_NE(page, nullptr);
    engine::Node* start = page->Find("StartButton");
    ASSERT_NE(start, nullptr);
    auto* button = start->GetComponent<engine::ui::Button>();
    ASSERT_NE(button, nullptr);

    // Let the start-up fade clear, then press the button through the platform events.
    app.Step(120);
    ASSERT_TRUE(page->ActiveInHierarchy());
    const Vector2 centre = engine::ui::RectOf(*start).CanvasRect().Center();
    app.Down(0, centre);
    app.Step();
    EXPECT_TRUE(button->IsPressed());
    EXPECT_TRUE(app.GetWorld().GetInput().IsPointerOverUi(0));
    app.Up(0, centre);
    app.Step();
    EXPECT_FALSE(button->IsPressed());
}

TEST(Headless, ScriptDrivesTouchesAndScreenshotsShowThem) {
    TempDir dirs{"app"};
    navaz::HeadlessApp app(SettingsIn(dirs));
    // The start button's centre in script coordinates (origin top-left).
    app.Step(200);
    engine::Node* start = app.GetScene().Find("Canvas/Pages/EnterPage/StartButton");
    ASSERT_NE(start, nullptr);
    const engine::Rect r = engine::ui::RectOf(*start).CanvasRect();
    const int x = static_cast<int>(r.Center().x), yTop = static_cast<int>(720 - r.Center().y);

    std::ostringstream text;
    text << "# press and hold the start button, then let go\n"
         << "frame 205 down finger=2 x=" << x << " y=" << yTop << "\n"
         << "frame 215 up finger=2\n";
    auto script = navaz::InputScript::Parse(text.str());
    ASSERT_TRUE(script) << script.Error().message;
    // What the button then opens is not this test's business: it looks before and during the press.
    const auto before = dirs.path / "before.png", held = dirs.path / "held.png";
    ASSERT_EQ(app.Run(*script, 0, {{204, before}, {210, held}}), 0);
    EXPECT_EQ(app.FrameCount(), 216);

    SDL_Surface* a = IMG_Load(before.c_str());
    SDL_Surface* b = IMG_Load(held.c_str());
    ASSERT_TRUE(a && b);
    // Beside the label, inside the button: saffron, then darker while held.
    SDL_Color up = Pixel(a, x - 100, yTop), down = Pixel(b, x - 100, yTop);
    EXPECT_LE(Distance(up, SDL_Color{224, 165, 38, 255}), 12) << "the button at rest is saffron";
    EXPECT_LT(down.r + down.g + down.b, up.r + up.g + up.b - 30);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST(Headless, SaveFileWithoutMemberTypesLoadsAndStaysInPlace) {
    // Written by a .NET writer that gives types only when needed: class records of kinds 2 and 3,
    // the list's counts raw.
    TempDir dirs{"app"};
    const navaz::AppSettings settings = SettingsIn(dirs);
    savebytes::SaveStream stream;
    stream.untyped = true;
    stream.dId = "old-phone";
    stream.capacity = 8;
    stream.items = {
        {"coins", "4321"}, {"level", "7"}, {"xp", "12"}, {"nickname", "سارا"}, {"openCount", "9"}};
    std::filesystem::create_directories(settings.dataDir);
    const std::vector<uint8_t> bytes = stream.Bytes();
    std::ofstream(settings.dataDir / "gs.sv", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    navaz::SaveSystem::Reset(); // a store an earlier app of this process loaded
    navaz::HeadlessApp app(settings);
    app.Step(90);
    ASSERT_EQ(app.GetScene().Name(), "App");
    EXPECT_TRUE(navaz::SaveSystem::isLoaded);
    EXPECT_EQ(navaz::GameManager::coins(), 4321);
    EXPECT_EQ(navaz::GameManager::level(), 7);
    EXPECT_EQ(navaz::GameManager::xp(), 12);
    EXPECT_EQ(navaz::GameManager::nickName(), "سارا");
    EXPECT_EQ(navaz::GameManager::openCount(), 10); // start-up counted this open and saved

    for (const auto& entry : std::filesystem::directory_iterator(settings.dataDir))
        EXPECT_EQ(entry.path().filename().string().find("gs.sv.unreadable"), std::string::npos)
            << entry.path();
    std::ifstream in(settings.dataDir / "gs.sv", std::ios::binary);
    const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
    auto record = navaz::SaveSystem::Decode(saved);
    ASSERT_TRUE(record);
    std::map<std::string, std::string> values;
    for (const auto& item : record->items)
        values[item._key()] = item._value();
    EXPECT_EQ(values["coins"], "4321");
    EXPECT_EQ(values["nickname"], "سارا");
    EXPECT_EQ(values["openCount"], "10");
}

} // namespace
