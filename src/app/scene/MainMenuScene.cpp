/*
 * Builds the main menu page as a node tree under ctx.pages and wires its buttons. Tile makes each
 * card; BuildMainMenu lays out the top bar, the tiles and the first-step hint, and hands the parts
 * that change later to MainMenuPage through its fields. Taps do not go through the page: they
 * reach MenuManager, SettingWindow, ToastSystem or the RewardsLink service at the moment of the
 * tap. ctx.pages must be set before the build.
 */
#include "app/AppContext.h"
#include "app/scene/AppScene.h"
#include "app/scene/Backdrop.h"
#include "app/scene/Icons.h"
#include "app/scene/SceneParts.h"
#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "persistence/GameManager.h"
#include "screens/MainMenuPage.h"
#include "screens/MenuManager.h"
#include "screens/Palette.h"
#include "screens/RewardsLink.h"
#include "screens/SettingWindow.h"
#include "screens/ToastSystem.h"
#include "screens/UIBadge.h"

namespace navaz {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;

namespace {

// A tile of the menu: a raised card with its sign above its name, the whole card a button.
Button& Tile(AppContext& ctx, Node& parent, const std::string& name, const char* icon, const std::string& raw,
             const std::string& rawSub, engine::Color accent, Vector2 size, Vector2 offset,
             bool primary = false) {
    // The button gets an empty caption, because the sign, the name and the optional line under it
    // are added below as separate texts with their own sizes and places.
    Button& b = CreateButton(parent, name, "", primary ? pal::Saffron : pal::PanelRaised, pal::Ivory,
                             pal::ButtonSize, 22);
    RectOf(b.GetNode()).Place({0.5f, 0.5f}, size, offset);
    // The static_cast relies on CreateButton using an Image as the button's target graphic;
    // another graphic type there would break these lines.
    auto& face = *static_cast<Image*>(b.targetGraphic);
    face.shadowSpread = 16;
    face.shadowColor = {0, 0, 0, 0.4f};
    const engine::Color ink = primary ? pal::TextOnLight : pal::Ivory;
    Text& sign =
        CreateText(b.GetNode(), "Icon", icon, primary ? 72 : 40, primary ? pal::TextOnLight : accent);
    sign.alignment = TextAnchor::MiddleCenter;
    // Texts on the card ignore touches, so a tap on the sign or the name still lands on the
    // button's face.
    sign.raycastTarget = false;
    RectOf(sign.GetNode())
        .Place({0.5f, 1}, {size.x, primary ? 110.f : 60.f}, {0, primary ? -40.f : -16.f}, {0.5f, 1});
    Text& label =
        CreateText(b.GetNode(), "Label", ctx.Shape(raw), primary ? pal::TitleSize : pal::ButtonSize, ink);
    label.alignment = TextAnchor::MiddleCenter;
    label.bold = true;
    label.raycastTarget = false;
    // Text widths leave 12 units on each side (size.x - 24). The name is placed from the bottom
    // edge: on the large tile it spans 74 to 114, above a sub line at 40 to 68.
    RectOf(label.GetNode()).Place({0.5f, 0}, {size.x - 24, 40}, {0, primary ? 74.f : 34.f}, {0.5f, 0});
    if (!rawSub.empty()) {
        Text& sub = CreateText(b.GetNode(), "Sub", ctx.Shape(rawSub), pal::SmallSize,
                               primary ? pal::TextOnLight.WithAlpha(0.75f) : pal::IvoryMuted);
        sub.alignment = TextAnchor::MiddleCenter;
        sub.raycastTarget = false;
        RectOf(sub.GetNode()).Place({0.5f, 0}, {size.x - 24, 28}, {0, primary ? 40.f : 10.f}, {0.5f, 0});
    }
    return b;
}

} // namespace

// The hub: the player's strip and coins along the top, the big play tile on the right (read
// first), the other ways on beside it.
void BuildMainMenu(AppContext& ctx) {
    engine::Scene& scene = ctx.scene;
    Node& page = CreateUiNode(scene, "MainMenu", ctx.pages);
    RectOf(page).Stretch();
    AddPageBackground(page, {0.5f, 0.45f});

    auto& menu = page.AddComponent<MainMenuPage>();
    menu.page = &page;

    // Top bar: the mini profile on the right, coins and settings on the left.
    Node& top = CreateUiNode(scene, "TopBar", &page);
    RectOf(top).Place({0.5f, 1}, {1280, 96}, {0, 0}, {0.5f, 1});
    BuildMiniProfile(ctx, top, {1, 0.5f}, {-24, 0});
    // 24 + 96 puts the pill 120 units from the left edge, clear of the settings button, which
    // covers 24 to 80.
    BuildCoinPill(ctx, top, {0, 0.5f}, {24 + 96, 0});
    Button& settings = RoundIconButton(top, "SettingsButton", icons::Cog, pal::PanelRaised, pal::Ivory, 56);
    RectOf(settings.GetNode()).Place({0, 0.5f}, {56, 56}, {24, 0}, {0, 0.5f});
    settings.onClick.AddListener([] { SettingWindow::showDialog(); });

    Text& title = CreateText(page, "Title", ctx.Shape("نواز"), 54, pal::Saffron);
    title.bold = true;
    title.alignment = TextAnchor::MiddleCenter;
    title.raycastTarget = false;
    RectOf(title.GetNode()).Place({0.5f, 1}, {300, 80}, {0, -8}, {0.5f, 1});

    Node& tiles = CreateUiNode(scene, "Tiles", &page);
    // Tile offsets run from the centre of this 1000 x 420 box. The play tile spans x 90 to 490;
    // the small ones span -200 to 80 and -500 to -220, in rows centred at y 101 and -101 with 24
    // units between them. Changing one size means moving its neighbours.
    RectOf(tiles).Place({0.5f, 0.5f}, {1000, 420}, {0, -30});
    Button& play = Tile(ctx, tiles, "PlayButton", icons::Keyboard, "نواختن", "ساز، ریتم، آکورد و ضبط",
                        pal::Saffron, {400, 380}, {290, 0}, true);
    play.onClick.AddListener([] {
        if (MenuManager::p) MenuManager::p->GoToOffline();
    });
    Button& online = Tile(ctx, tiles, "OnlineButton", icons::Globe, "آهنگ‌های آنلاین",
                          "بشنو و امتیاز بده", pal::Turquoise, {280, 178}, {-60, 101});
    online.onClick.AddListener([] {
        if (MenuManager::p) MenuManager::p->GoToOnline();
    });
    menu.onlineBtn = &online;
    Button& story = Tile(ctx, tiles, "StoryModeButton", icons::Trophy, "چالش", "با آهنگ همراه شو",
                         pal::Saffron, {280, 178}, {-360, 101});
    // The challenge's screens come with the challenge; until then the tile says so.
    story.onClick.AddListener([] { ToastSystem::Toast("چالش به‌زودی می‌آید", 3); });
    menu.storyModeBtn = &story;

    Button& free = Tile(ctx, tiles, "FreeCoinButton", icons::Gift, "سکه رایگان", "ویدیو، هدیه و دنبال کردن",
                        pal::Saffron, {280, 178}, {-60, -101});
    menu.freeCoinRoot = &free.GetNode();
    // The listener keeps the registry's address and asks for RewardsLink on each tap, so the link
    // may be provided after this page is built. An empty showFreeCoins leaves the tap without
    // effect.
    base::ServiceRegistry* services = &ctx.services;
    free.onClick.AddListener([services] {
        if (const auto& open = services->FindOrDefault<RewardsLink>().showFreeCoins) open();
    });
    Node& badgeRoot = CreateImage(free.GetNode(), "Badge", pal::Pomegranate, 16).GetNode();
    RectOf(badgeRoot).Place({1, 1}, {32, 32}, {-12, -12}, {1, 1});
    Text& badgeText = CreateText(badgeRoot, "Count", "0", pal::SmallSize, pal::Ivory);
    badgeText.alignment = TextAnchor::MiddleCenter;
    badgeText.bold = true;
    RectOf(badgeText.GetNode()).Stretch();
    // The badge node is its own rootView, so hiding it hides the count as well; MainMenuPage
    // reaches it through freeCoinBadge.
    auto& badge = badgeRoot.AddComponent<UIBadge>();
    badge.rootView = &badgeRoot;
    badge.text = &badgeText;
    menu.freeCoinBadge = &badge;

    Button& profile = Tile(ctx, tiles, "SettingsTile", icons::Cog, "تنظیمات", "صدا و موسیقی", pal::IvoryMuted,
                           {280, 178}, {-360, -101});
    profile.onClick.AddListener([] { SettingWindow::showDialog(); });

    // The first-step hint: a pill over the play tile and a hand tapping it.
    Node& hint = CreateUiNode(scene, "TutorialFirst", &page);
    // The play tile's top edge is at 380 / 2 - 30 = 160 above the page centre; the pill, 72 high
    // and centred at 214, starts at 178, 18 units above it.
    RectOf(hint).Place({0.5f, 0.5f}, {400, 72}, {290, 214});
    BuildHintPill(ctx, hint, "برای شروع روی «نواختن» بزن");
    BuildHand(ctx, page, "TutorialFirstHand", HandMotion::Tap, &play.GetNode(), {120, 30}, &hint);
    menu.tutorial_first = &hint;

    // Built hidden; whoever opens the menu has to activate the page.
    page.SetActive(false);
}

} // namespace navaz
