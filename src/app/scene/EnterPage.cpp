#include "app/scene/AppScene.h"
#include "app/scene/Backdrop.h"
#include "app/scene/KeyStrip.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "platform/Platform.h"
#include "screens/ExitQuestion.h"
#include "screens/Palette.h"

namespace navaz {

// The first page: the name large in saffron over the tiled lapis, the Latin name small
// below, and the one way on. What the button opens is wired by the menu's builder
// (it finds "EnterPage/StartButton").
void BuildEnterPage(AppContext& ctx) {
    using namespace engine::ui;
    using engine::Node;
    using engine::Vector2;
    engine::Scene& scene = ctx.scene;
    Node& page = CreateUiNode(scene, "EnterPage", ctx.pages);
    RectOf(page).Stretch();
    // The back key's exit question belongs to the main menu; until there is one, the first
    // page is where the way back ends.
    page.AddComponent<ExitQuestion>();

    Node& background = CreateUiNode(scene, "Background", &page);
    RectOf(background).Stretch();
    Backdrop& backdrop = background.AddComponent<Backdrop>();
    // Opaque page: the title sits in the calm centre of the lattice.
    backdrop.focus = {0.5f, 0.6f};
    // Pages catch the touches on them, so nothing behind a page reacts.
    Image& blocker = background.AddComponent<Image>();
    blocker.color = engine::Color::Clear();

    Node& keys = CreateUiNode(scene, "KeyStrip", &page);
    RectOf(keys).Place({0.5f, 0}, {1280, 96}, {0, 0}, {0.5f, 0});
    keys.AddComponent<KeyStrip>();

    // Title block.
    Node& title = CreateUiNode(scene, "Title", &page);
    RectOf(title).Place({0.5f, 0.5f}, {700, 230}, {0, 92});
    Text& name = CreateText(title, "Name", ctx.Shape("\u0646\u0648\u0627\u0632"), 148, palette::Saffron);
    name.bold = true;
    name.wrap = false;
    RectOf(name.GetNode()).Place({0.5f, 1}, {700, 200}, {0, 8}, {0.5f, 1});

    // "Navaz" between two fine rules with dotted ends.
    Node& latin = CreateUiNode(scene, "LatinName", &page);
    RectOf(latin).Place({0.5f, 0.5f}, {420, 44}, {0, -12});
    Text& latinText = CreateText(latin, "Text", "N A V A Z", 26, palette::IvoryMuted);
    latinText.wrap = false;
    for (float side : {-1.0f, 1.0f}) {
        Image& rule =
            CreateImage(latin, side < 0 ? "RuleLeft" : "RuleRight", palette::Saffron.WithAlpha(0.7f));
        RectOf(rule.GetNode()).Place({0.5f, 0.5f}, {96, 2}, {side * 150, 0});
        rule.raycastTarget = false;
        Image& diamond = CreateImage(latin, side < 0 ? "DotLeft" : "DotRight", palette::Saffron, 4);
        RectOf(diamond.GetNode()).Place({0.5f, 0.5f}, {8, 8}, {side * 204, 0});
        diamond.raycastTarget = false;
    }

    // The primary action.
    Button& start = CreateButton(page, "StartButton", ctx.Shape("\u0634\u0631\u0648\u0639"), palette::Saffron,
                                 palette::TextOnLight, 28, 34);
    RectOf(start.GetNode()).Place({0.5f, 0.5f}, {300, 68}, {0, -128});
    Image& face = *start.GetNode().GetComponent<Image>();
    face.shadowSpread = 18;
    face.shadowColor = {0, 0, 0, 0.45f};
    face.shadowOffset = {0, -6};
    start.pressedTint = {0.82f, 0.78f, 0.7f, 1};
    Text& label = *start.GetNode().Find("Label")->GetComponent<Text>();
    label.bold = true;

    Text& version = CreateText(page, "Version", "v" + ctx.platform.device->AppVersion(),
                               palette::SmallSize - 2, palette::IvoryMuted.WithAlpha(0.5f));
    version.alignment = TextAnchor::LowerLeft;
    version.wrap = false;
    RectOf(version.GetNode()).Place({0, 1}, {200, 30}, {18, -12}, {0, 1});
    // Shown when the menu opens it: in developer mode no first page opens, and the keyboard is
    // in view alone.
    page.SetActive(false);
}

} // namespace navaz
