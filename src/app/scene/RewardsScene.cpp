/*
 * Builds the reward windows, the timers behind them and the gain effects, then hands them to the
 * rest of the app as callbacks. BuildRewards is the entry point: it creates the timers first,
 * because the window builders take references to them, then the windows, then the effect layer
 * above. Last it fills the function slots of RewardsLink, OrgRecordManager::Seams and
 * GameManager::Seams, so callers open a dialog or show a gain without knowing these nodes. Those
 * callbacks keep references and pointers to scene components, so the nodes built here have to live
 * as long as the callbacks can be called. The menu page must already exist when BuildRewards runs,
 * or its timers stay unwired.
 */
#include "app/scene/RewardsScene.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/scene/Icons.h"
#include "app/scene/SceneParts.h"
#include "base/ServiceRegistry.h"
#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "rewards/BuyWindow.h"
#include "rewards/DailyGiftWindow.h"
#include "rewards/FreeCoinSlot.h"
#include "rewards/FreeCoinWindow.h"
#include "rewards/TvAdWindow.h"
#include "rewards/UICollectResource.h"
#include "rewards/UI_EarnCoinEffect.h"
#include "rewards/UI_EarnXpEffect.h"
#include "rewards/UI_LevelupEffect.h"
#include "screens/AdPictureView.h"
#include "screens/DisplayButtonItem.h"
#include "screens/MainMenuPage.h"
#include "screens/MiniProfile.h"
#include "screens/OrgMenuManager.h"
#include "screens/RewardsLink.h"
#include "screens/ScreenKit.h"

namespace navaz {

using namespace kit;

namespace {

// The menu's page component; its node is inactive while the scene is built.
MainMenuPage* MenuPage(AppContext& ctx) {
    // The result is null when there are no pages, no such node, or no component on it.
    // BuildRewards tests for that before wiring timers; BuildFreeCoins passes the pointer on to
    // its window as it is.
    engine::Node* page = ctx.pages ? ctx.pages->Find("MainMenu") : nullptr;
    return page ? page->GetComponent<MainMenuPage>() : nullptr;
}

// Slot configuration: the app's page and the text a share carries.
constexpr const char* InstagramPage = "navaz.app";
constexpr int InstagramCoins = 100;
// The two one-time rewards are fixed here, while the video's reward comes from ValueResources.
constexpr int ShareCoins = 60;

// A coin: a saffron disc with a darker rim.
Node& Coin(Node& parent, const std::string& name, float size) {
    // A corner radius of half the size turns the square into a disc. The disc's own rectangle is
    // not set here, so each caller has to place the returned node with the same size it passed in,
    // or the radius no longer matches.
    Image& coin = CreateImage(parent, name, pal::Saffron, size / 2);
    coin.raycastTarget = false;
    Image& rim = CreateImage(coin.GetNode(), "Rim", pal::TextOnLight.WithAlpha(0.35f), size * 0.36f);
    // The rim's line scales with the coin but never gets thinner than 1.5: size 40 gives about
    // 2.86, while size 20 would give 1.43 and is raised to 1.5.
    rim.outline = std::max(1.5f, size / 14);
    rim.raycastTarget = false;
    // The rim is 0.72 of the coin across and its radius is 0.36, again exactly half, so it stays a
    // circle at any size.
    RectOf(rim.GetNode()).Place({0.5f, 0.5f}, {size * 0.72f, size * 0.72f});
    return coin.GetNode();
}

// Anchor and pivot are both the card's top left corner, so the offset of 16 and -16 moves the
// button inwards by the same margin on both sides. It covers 16 to 56 from the left edge, which
// other items in that corner have to clear.
Button& CloseButton(Node& card, std::function<void()> onClick) {
    Button& b = CreateButton(card, "Close", icons::Close, pal::PanelRaised, pal::Ivory, 20, 20);
    RectOf(b.GetNode()).Place({0, 1}, {40, 40}, {16, -16}, {0, 1});
    b.onClick.AddListener(std::move(onClick));
    return b;
}

// One offer of the free-coin window: its sign on the right, its name and reward, and the action
// on the left; the taken mark lies over the row outside its faded group.
FreeCoinSlot& SlotRow(AppContext& ctx, Node& card, const std::string& name, const char* icon,
                      engine::Color accent, const std::string& title, const std::string& sub,
                      const std::string& action, float y) {
    Node& row = CreateUiNode(ctx.scene, name, &card);
    // The row hangs from the card's top edge, so y is negative and counts downwards. Rows are 88
    // high and the callers step by 100, which leaves 12 between them; the third, at -300, ends 388
    // down in a card of 420.
    RectOf(row).Place({0.5f, 1}, {680, 88}, {0, y}, {0.5f, 1});
    Node& viewNode = CreateUiNode(ctx.scene, "View", &row);
    RectOf(viewNode).Stretch();
    auto& group = viewNode.AddComponent<CanvasGroup>();
    Image& bg = CreateImage(viewNode, "Background", pal::PanelRaised, 18);
    bg.raycastTarget = false;
    RectOf(bg.GetNode()).Stretch();
    Image& disc = CreateImage(viewNode, "IconDisc", accent, 26);
    disc.raycastTarget = false;
    RectOf(disc.GetNode()).Place({1, 0.5f}, {52, 52}, {-18, 0}, {1, 0.5f});
    Text& sign = Line(disc.GetNode(), "Icon", icon, 24, pal::Ivory);
    RectOf(sign.GetNode()).Stretch();
    Text& t = Line(viewNode, "Title", ctx.Shape(title), pal::BodySize, pal::Ivory, TextAnchor::MiddleRight);
    t.bold = true;
    // The right inset of 86 clears the icon disc, which takes 18 + 52 = 70, and leaves a gap of
    // 16. The line below uses the same inset to stay aligned.
    RectOf(t.GetNode()).Place({1, 0.5f}, {330, 30}, {-86, 14}, {1, 0.5f});
    Text& s =
        Line(viewNode, "Sub", ctx.Shape(sub), pal::SmallSize - 1, pal::IvoryMuted, TextAnchor::MiddleRight);
    RectOf(s.GetNode()).Place({1, 0.5f}, {330, 24}, {-86, -16}, {1, 0.5f});

    Image& reward = CreateImage(viewNode, "Reward", pal::NightLapis, 16);
    reward.raycastTarget = false;
    // Starts at 190 because the action button ends at 16 + 160 = 176.
    RectOf(reward.GetNode()).Place({0, 0.5f}, {112, 34}, {190, 0}, {0, 0.5f});
    Node& coin = Coin(reward.GetNode(), "Coin", 20);
    RectOf(coin).Place({1, 0.5f}, {20, 20}, {-8, 0}, {1, 0.5f});
    Text& earn = Line(reward.GetNode(), "Text", "", pal::SmallSize, pal::Saffron);
    earn.bold = true;
    // The right inset of 30 keeps the amount off the coin, which takes 8 + 20 = 28 of the pill.
    RectOf(earn.GetNode()).Stretch(6, 0, 30, 0);

    Button& go = CreateButton(viewNode, "Action", "", pal::Saffron, pal::TextOnLight, pal::SmallSize, 20);
    RectOf(go.GetNode()).Place({0, 0.5f}, {160, 44}, {16, 0}, {0, 0.5f});
    // The button is created without a caption and gets this label instead, because the slot needs
    // a pointer to the text: it receives it as timerTxt and can rewrite it. The video row passes
    // an empty action, so its button is blank until the label is written.
    Text& label = Line(go.GetNode(), "Label", ctx.Shape(action), pal::BodySize - 2, pal::TextOnLight);
    label.bold = true;
    RectOf(label.GetNode()).Stretch(6, 0, 6, 0);

    Image& done = CreateImage(row, "Done", pal::Turquoise, 18);
    done.raycastTarget = false;
    // Same size and place as the action button, so the mark covers it exactly. Change the two
    // together. It starts inactive, and the slot gets the node as doneView to switch it.
    RectOf(done.GetNode()).Place({0, 0.5f}, {160, 44}, {16, 0}, {0, 0.5f});
    Text& doneText = Line(done.GetNode(), "Text", ctx.Shape("دریافت شد") + "  " + icons::Check,
                          pal::BodySize - 2, pal::Ivory);
    RectOf(doneText.GetNode()).Stretch();
    done.GetNode().SetActive(false);

    auto& slot = row.AddComponent<FreeCoinSlot>();
    slot.view = &group;
    slot.doneView = &done.GetNode();
    slot.eranCoinTxt = &earn;
    slot.timerTxt = &label;
    // The button sits below the row that owns the slot, so the captured reference stays valid for
    // as long as the button exists.
    go.onClick.AddListener([&slot] { slot.Tap(); });
    return slot;
}

// Fills the free-coin window with its three offers. videoSlot is an output: BuildRewards keeps the
// pointer so that RewardsLink can report the video's reward later.
void BuildFreeCoins(AppContext& ctx, Node& root, OnlineTimer& videoTimer, const ValueResources& values,
                    FreeCoinSlot*& videoSlot) {
    Node* card = nullptr;
    auto& w = MakeWindow<FreeCoinWindow>(root, "FreeCoinWindow", {760, 420}, card);
    Emblem(*card, icons::Gift);
    Label(*card, "Title", "سکه رایگان", pal::TitleSize - 4, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
          {1, 1}, {36, -88}, {36, 40});
    CloseButton(*card, [&w] { w.Close(); });

    FreeCoinSlot& video = SlotRow(ctx, *card, "VideoSlot", icons::VideoCamera, pal::Pomegranate, "ویدیو ببین",
                                  "هر چند دقیقه یک ویدیوی تازه", "", -100);
    video.type = FreeCoinSlot::FreeSlotType::videoAd;
    // Copied once while the scene is built; a later change of the value in ValueResources does not
    // reach the slot.
    video.coinEarn = values.videoCoin_earnCount;
    // Only the video row has a timer, since it can be taken again. The two rows below have a
    // doneKey from SaveKeys instead, as they pay once.
    video.timer = &videoTimer;
    videoSlot = &video;

    FreeCoinSlot& insta =
        SlotRow(ctx, *card, "InstagramSlot", icons::Instagram, pal::ChordViolet, "صفحه نواز را دنبال کن",
                "یک بار، برای همیشه", "دنبال می‌کنم", -200);
    insta.type = FreeCoinSlot::FreeSlotType::InstaPage;
    insta.data = InstagramPage;
    insta.doneKey = std::string(SaveKeys::instaFollow);
    insta.coinEarn = InstagramCoins;

    FreeCoinSlot& share =
        SlotRow(ctx, *card, "ShareSlot", icons::Share, pal::Turquoise, "نواز را به دوستانت معرفی کن",
                "پیوند برنامه را بفرست", "می‌فرستم", -300);
    share.type = FreeCoinSlot::FreeSlotType::shareLink;
    share.doneKey = std::string(SaveKeys::shareLink);
    share.coinEarn = ShareCoins;
    // The app's link travels as a parameter inside another link, so its colon and slashes are
    // percent-encoded as %3A and %2F. Any replacement has to be encoded the same way.
    share.data = "https://t.me/share/url?url=https%3A%2F%2Fcafebazaar.ir%2Fapp%2Fir.navaz.org";

    w.mainMenuPage = MenuPage(ctx);
}

void BuildDailyGift(AppContext& ctx, Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<DailyGiftWindow>(root, "DailyGiftWindow", {560, 400}, card);
    Emblem(*card, icons::Gift);
    Label(*card, "Title", "هدیه روزانه", pal::TitleSize - 2, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
          {1, 1}, {36, -90}, {36, 42});
    Label(*card, "Text", "هدیه امروزت آماده است؛ هر روز سر بزن تا هدیه بگیری.", pal::BodySize, pal::Ivory,
          TextAnchor::MiddleCenter, {0, 1}, {1, 1}, {36, -140}, {36, 96});
    // A box of coins: three coins stacked in a fan over a lapis well.
    Image& well = CreateImage(*card, "Well", pal::NightLapis, 60);
    well.raycastTarget = false;
    RectOf(well.GetNode()).Place({0.5f, 0.5f}, {120, 120}, {0, -14});
    Text& giftSign = Line(well.GetNode(), "Icon", icons::Gift, 60, pal::Saffron);
    RectOf(giftSign.GetNode()).Stretch();
    for (int i = 0; i < 3; ++i) {
        Node& coin = Coin(well.GetNode(), "Coin" + std::to_string(i), 30);
        // The centre pivot puts the coins across the well's lower edge. For i = 0, 1, 2 x is -34,
        // 0, 34 and y is -8, 2, -8, so the middle coin stands 10 higher; at 30 wide they are 4
        // apart.
        RectOf(coin).Place({0.5f, 0}, {30, 30}, {(i - 1) * 34.f, -8.f + (i == 1 ? 10 : 0)}, {0.5f, 0.5f});
    }
    ActionButton(*card, "Collect", "دریافت هدیه", Look::Primary, CenterButton, {240, 56},
                 [&w] { w.Collect(); });
    (void)ctx;
}

// Builds the ad card in two layers: a plain message at the bottom, and over it the "Ad" node with
// a cover that fills the whole card. Hiding that one node uncovers the message, so the order in
// which the two are created matters.
void BuildTvAd(AppContext& ctx, Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<TvAdWindow>(root, "TvAdWindow", {760, 420}, card);
    CloseButton(*card, [&w] { w.CustomClose(); });
    Label(*card, "Empty", "فعلاً تبلیغی برای نمایش نیست", pal::BodySize, pal::IvoryMuted,
          TextAnchor::MiddleCenter, {0, 0}, {1, 1}, {36, 36}, {36, 36});
    Node& content = CreateUiNode(ctx.scene, "Ad", card);
    RectOf(content).Stretch(0, 0, 0, 0);
    Image& cover = CreateImage(content, "Cover", pal::Panel, 24);
    RectOf(cover.GetNode()).Stretch();
    w.adContent = &content;

    Image& picture = CreateImage(content, "HorizontalImage", pal::NightLapis, 14);
    RectOf(picture.GetNode()).Place({0, 0.5f}, {340, 200}, {28, 20}, {0, 0.5f});
    // The pixels go on a child inset by 4 on each side, so the image behind them shows as a frame.
    // The icon below does the same with an inset of 6.
    Node& pixels = CreateUiNode(ctx.scene, "Pixels", &picture.GetNode());
    RectOf(pixels).Stretch(4, 4, 4, 4);
    w.horizontalAdPixels = &pixels.AddComponent<AdPictureView>();
    w.horizontalAdImage = &picture;
    Image& vertical = CreateImage(content, "VerticalImage", pal::NightLapis, 14);
    RectOf(vertical.GetNode()).Place({0, 0.5f}, {160, 260}, {28, 0}, {0, 0.5f});
    // The upright picture uses the same left margin as the wide one and would overlap it, so it
    // starts disabled.
    vertical.SetEnabled(false);
    w.verticalAdImage = &vertical;

    Image& icon = CreateImage(content, "Icon", pal::NightLapis, 16);
    RectOf(icon.GetNode()).Place({1, 1}, {88, 88}, {-28, -40}, {1, 1});
    Node& iconPixels = CreateUiNode(ctx.scene, "Pixels", &icon.GetNode());
    RectOf(iconPixels).Stretch(6, 6, 6, 6);
    w.iconAdPixels = &iconPixels.AddComponent<AdPictureView>();
    w.iconAdImage = &icon;
    // The left inset of 396 clears the wide picture, which ends at 28 + 340 = 368, and the right
    // inset of 130 clears the icon, which takes 28 + 88 = 116. The description starts at the same
    // left inset.
    w.titleAdText = &Label(content, "Headline", "", pal::ButtonSize, pal::Saffron, TextAnchor::UpperRight,
                           {0, 1}, {1, 1}, {396, -100}, {130, 48});
    w.descriptionAdText = &Label(content, "Description", "", pal::BodySize - 2, pal::Ivory,
                                 TextAnchor::UpperRight, {0, 0}, {1, 1}, {396, 110}, {28, 150});
    w.descriptionAdText->wrap = true;
    Image& tag = CreateImage(content, "AdTag", pal::NightLapis, 10);
    // Placed at 72 to clear the close button, which ends at 56.
    RectOf(tag.GetNode()).Place({0, 1}, {64, 26}, {72, -22}, {0, 1});
    Text& tagText = Line(tag.GetNode(), "Text", ctx.Shape("تبلیغ"), 14, pal::IvoryMuted);
    RectOf(tagText.GetNode()).Stretch();
    Button& cta =
        CreateButton(content, "CallToAction", "", pal::Saffron, pal::TextOnLight, pal::BodySize, 24);
    RectOf(cta.GetNode()).Place({1, 0}, {300, 52}, {-28, 32}, {1, 0});
    // Created empty, like the headline and description: the window gets pointers to all three and
    // the text comes with the ad.
    w.callToActionAdText = &Line(cta.GetNode(), "Label", "", pal::BodySize, pal::TextOnLight);
    w.callToActionAdText->bold = true;
    RectOf(w.callToActionAdText->GetNode()).Stretch();
    cta.onClick.AddListener([&w] { w.OpenAd(); });
    // Over the cover, so it closes an ad as it closes the empty card.
    CloseButton(content, [&w] { w.CustomClose(); });
}

// Builds the purchase dialog once. Price, text, demo and purchase callback differ per call and
// arrive through BuyWindow::showDialog, so the window is given pointers to the parts that change.
void BuildBuy(AppContext& ctx, Node& root, OnlineTimer& limit) {
    Node* card = nullptr;
    auto& w = MakeWindow<BuyWindow>(root, "BuyWindow", {660, 340}, card);
    Image& disc = CreateImage(*card, "Emblem", pal::Saffron, 32);
    disc.shadowSpread = 8;
    disc.raycastTarget = false;
    // The centre pivot on the card's top edge lets half of the emblem, 32 units, stand out above
    // the card.
    RectOf(disc.GetNode()).Place({0.5f, 1}, {64, 64}, {0, 0}, {0.5f, 0.5f});
    Node& coin = Coin(disc.GetNode(), "Coin", 40);
    RectOf(coin).Place({0.5f, 0.5f}, {40, 40});
    w.text = &Label(*card, "Text", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter, {0, 0},
                    {1, 1}, {36, 150}, {36, 48});
    w.text->wrap = true;
    Image& price = CreateImage(*card, "Price", pal::NightLapis, 20);
    price.raycastTarget = false;
    RectOf(price.GetNode()).Place({0.5f, 0}, {150, 40}, {0, 100}, {0.5f, 0});
    Node& priceCoin = Coin(price.GetNode(), "Coin", 24);
    RectOf(priceCoin).Place({1, 0.5f}, {24, 24}, {-10, 0}, {1, 0.5f});
    w.priceStarts = &Line(price.GetNode(), "Text", "0", pal::ButtonSize - 2, pal::Saffron);
    w.priceStarts->bold = true;
    RectOf(w.priceStarts->GetNode()).Stretch(8, 0, 40, 0);

    // Three buttons share the bottom row at 210, 0 and -210. With widths of 180, 190 and 180 the
    // gap between neighbours is 25: this one begins at 210 - 90 = 120 and the middle one ends at
    // 95.
    ActionButton(*card, "Buy", "خرید", Look::Primary, {210, 28}, {180, 56}, [&w] { w.Buy(); });
    Button& video = ActionButton(*card, "Video", "با تماشای ویدیو", Look::Secondary, {0, 28}, {190, 56},
                                 [&w] { w.OnTapToVideoButton(); });
    w.videoButton = &video.GetNode();
    ActionButton(*card, "Cancel", "انصراف", Look::Secondary, {-210, 28}, {180, 56}, [&w] { w.Close(); });
    Button& demo = CreateButton(*card, "Demo", "", pal::Turquoise, pal::Ivory, pal::SmallSize, 18);
    RectOf(demo.GetNode()).Place({0, 1}, {150, 36}, {18, -18}, {0, 1});
    Text& demoLabel =
        Line(demo.GetNode(), "Label", ctx.Shape("بشنو") + "  " + icons::Play, pal::SmallSize, pal::Ivory);
    RectOf(demoLabel.GetNode()).Stretch();
    demo.onClick.AddListener([&w] { w.DemoPlay(); });
    w.demoPlay = &demo.GetNode();
    // The timer stays owned by the timers node; the window only points to it.
    w.onlineTimer = &limit;
}

// "+N" over a coin or a star, popping in, holding, and drifting up as it fades.
template <class Effect>
Effect& PopUp(AppContext& ctx, Node& layer, const std::string& name, bool coin, Vector2 at) {
    // Effect can be any component with coinText, animator and Pop(). The node stays active and is
    // hidden only by its animator's "Idle" pose at alpha 0.
    Node& node = CreateUiNode(ctx.scene, name, &layer);
    RectOf(node).Place({0.5f, 0.5f}, {200, 64}, at);
    Image& pill = CreateImage(node, "Pill", pal::NightLapis.WithAlpha(0.92f), 32);
    pill.shadowSpread = 14;
    pill.raycastTarget = false;
    RectOf(pill.GetNode()).Stretch();
    if (coin) {
        Node& c = Coin(pill.GetNode(), "Coin", 38);
        RectOf(c).Place({1, 0.5f}, {38, 38}, {-14, 0}, {1, 0.5f});
    } else {
        Text& star = Line(pill.GetNode(), "Star", icons::Star, 34, pal::Turquoise);
        RectOf(star.GetNode()).Place({1, 0.5f}, {40, 40}, {-12, 0}, {1, 0.5f});
    }
    Text& text = Line(pill.GetNode(), "Text", "", pal::TitleSize - 4, coin ? pal::Saffron : pal::Turquoise);
    text.bold = true;
    // The right inset of 60 fits both signs: the coin takes 14 + 38 = 52 and the star 12 + 40 =
    // 52.
    RectOf(text.GetNode()).Stretch(12, 0, 60, 0);
    auto& a = node.AddComponent<engine::Animator>();
    // Unscaled time keeps the pop-up moving at its normal speed when the game's clock is slowed or
    // stopped.
    a.useUnscaledTime = true;
    a.AddState("Idle", 0, PoseOf(0));
    // One "effect" trigger runs the chain Effect, Hold, Fade and back to Idle, 0.22 + 0.9 + 0.35 =
    // 1.47 seconds in all. States refer to each other by name, so a state can be named as next
    // before it has been added, but a renamed state must be changed in both places.
    a.AddState("Effect", 0.22f, PoseOf(1, 1)).from = PoseOf(0, 0.7f);
    a.FindState("Effect")->next = "Hold";
    a.AddState("Hold", 0.9f, PoseOf(1, 1)).next = "Fade";
    a.AddState("Fade", 0.35f, PoseOf(0, 1, {0, 36})).next = "Idle";
    // An explicit starting pose makes the fade begin at full alpha and at rest; it then ends 36
    // units higher.
    a.FindState("Fade")->from = PoseOf(1, 1);
    a.AddTrigger("effect");
    a.AddTransition({"", "Effect", "effect", engine::Animator::ConditionMode::If, 0, 0});
    auto& effect = node.AddComponent<Effect>();
    effect.coinText = &text;
    effect.animator = &a;
    // Set last because it captures the effect component, which needs the animator first. Pop()
    // runs when the pop-in ends, 0.22 seconds after the start, not when the pill has faded.
    a.FindState("Effect")->onEnd = [&effect] { effect.Pop(); };
    return effect;
}

void BuildLevelup(AppContext& ctx, Node& layer) {
    Node& node = CreateUiNode(ctx.scene, "LevelupEffect", &layer);
    // Hidden by its animator's "Hidden" pose: at alpha 0 it is neither drawn nor hit.
    RectOf(node).Stretch();
    Image& dim = CreateImage(node, "Backdrop", pal::WindowDim);
    RectOf(dim.GetNode()).Stretch();
    Image& card = CreateImage(node, "Card", pal::Panel, 28);
    card.shadowSpread = 24;
    RectOf(card.GetNode()).Place({0.5f, 0.5f}, {520, 400});
    Node& c = card.GetNode();
    Label(c, "Title", "سطح تازه!", pal::TitleSize, pal::Saffron, TextAnchor::MiddleCenter, {0, 1}, {1, 1},
          {36, -70}, {36, 24});
    Image& disc = CreateImage(c, "LevelDisc", pal::Saffron, 64);
    disc.shadowSpread = 18;
    disc.shadowColor = pal::Saffron.WithAlpha(0.4f);
    disc.raycastTarget = false;
    RectOf(disc.GetNode()).Place({0.5f, 0.5f}, {128, 128}, {0, 30});
    Text& level = Line(disc.GetNode(), "Level", "2", 64, pal::TextOnLight);
    level.bold = true;
    RectOf(level.GetNode()).Stretch();
    // Read once while building, so the label keeps this amount. BuildRewards returns early when
    // the instance is missing, so on that path the fallback of 0 is not reached.
    const int gift = ValueResources::instance ? ValueResources::instance->levelupGiftCoins : 0;
    Label(c, "Gift", "هدیه این سطح: " + std::to_string(gift) + " سکه", pal::BodySize, pal::Ivory,
          TextAnchor::MiddleCenter, {0, 0}, {1, 0}, {36, 96}, {36, -130});
    auto& a = node.AddComponent<engine::Animator>();
    a.useUnscaledTime = true;
    a.AddState("Hidden", 0, PoseOf(0));
    // Unlike the pop-ups, this state names no next one, so the panel stays up until another state
    // is played. "Hide" does lead on to "Hidden" by itself after 0.2 seconds.
    a.AddState("Effect", 0.3f, PoseOf(1, 1)).from = PoseOf(0, 0.9f);
    a.AddState("Hide", 0.2f, PoseOf(0, 0.96f)).next = "Hidden";
    auto& effect = node.AddComponent<UI_LevelupEffect>();
    effect.levelText = &level;
    effect.animator = &a;
    ActionButton(c, "Collect", "دریافت", Look::Primary, CenterButton, {220, 56},
                 [&effect] { effect.Collect(); });
}

// Returns a recipe for the flying coin rather than a node. The image sits on the prefab's top node
// itself, so Coin(), which adds a child, does not fit here; the rim keeps nearly the same
// proportion, 22 of 30.
engine::Prefab CoinIcon() {
    return engine::Prefab("FlyingCoin", [](Node& top) {
        // Both anchors in the parent's lower left corner make positions count from that corner and
        // make sizeDelta the coin's real size.
        RectOf(top).anchorMin = RectOf(top).anchorMax = {0, 0};
        RectOf(top).sizeDelta = {30, 30};
        Image& coin = top.AddComponent<Image>();
        coin.color = pal::Saffron;
        coin.cornerRadius = 15;
        coin.shadowSpread = 6;
        coin.raycastTarget = false;
        Image& rim = CreateImage(top, "Rim", pal::TextOnLight.WithAlpha(0.35f), 11);
        rim.outline = 2;
        rim.raycastTarget = false;
        RectOf(rim.GetNode()).Place({0.5f, 0.5f}, {22, 22});
    });
}

// The coin counter the player is looking at: the play screen's or the menu's.
Node* ActiveCoinPill(engine::Scene& scene) {
    // The play screen is tried first and the first counter active in the hierarchy wins. The
    // search runs on each call because the visible page changes; null means neither counter is on
    // view, and the caller then sends no coins. The paths must match the node names of those
    // pages.
    for (const char* path : {"Canvas/Pages/Game/Hud/Coins", "Canvas/Pages/MainMenu/TopBar/Coins"})
        if (Node* n = scene.Find(path); n && n->ActiveInHierarchy()) return n;
    return nullptr;
}

} // namespace

void BuildRewards(AppContext& ctx) {
    const ValueResources* values = ValueResources::instance;
    // Without windows, overlay or values nothing is built and no callback is set, so
    // ValueResources has to be up before this call.
    if (!ctx.windows || !ctx.overlay || !values) return;
    engine::Scene& scene = ctx.scene;

    // Timers live on a node that is always active, so they count while their windows are shut.
    // They count local time until the online client lets them use the service's clock.
    Node& timers = scene.CreateNode("RewardTimers");
    auto& freeVideo = timers.AddComponent<OnlineTimer>();
    freeVideo.key = "FreeCoinVideo";
    freeVideo.offline = true;
    // A new player's wait is over already: the menu counts the video as an open offer.
    freeVideo.firstTimerValue = values->videoCoin_videoLengthTimer + 1;
    auto& buyVideo = timers.AddComponent<OnlineTimer>();
    buyVideo.key = "BuyVideo";
    buyVideo.offline = true;
    buyVideo.firstTimerValue = values->buy_videoCoin_videoLengthTimer;
    auto& daily = timers.AddComponent<OnlineTimer>();
    daily.key = "DailyGift";
    daily.offline = true;

    FreeCoinSlot* videoSlot = nullptr;
    BuildFreeCoins(ctx, *ctx.windows, freeVideo, *values, videoSlot);
    BuildDailyGift(ctx, *ctx.windows);
    BuildTvAd(ctx, *ctx.windows);
    BuildBuy(ctx, *ctx.windows, buyVideo);
    // The menu works from the same timer objects as the windows, so both see one state. Without a
    // menu page the windows are still built.
    if (MainMenuPage* menu = MenuPage(ctx)) {
        menu->freeCoinTimer = &freeVideo;
        menu->dailyOnlineTimer = &daily;
    }

    // Effects above the windows: a gain shows over whatever paid it.
    Node& effects = CreateUiNode(scene, "RewardEffects", ctx.overlay);
    RectOf(effects).Stretch();
    Node& flying = CreateUiNode(scene, "CollectResource", &effects);
    RectOf(flying).Stretch();
    auto& collect = flying.AddComponent<UICollectResource>();
    // The two axes run at different rates, which bends the flight: x has covered 85% of the way at
    // 0.6 of the time, while y is only at 35% halfway and catches up steeply at the end. The angle
    // swings out to its peak at 0.3 and is back at 0 on arrival.
    collect.transition_x.keys = {{0, 0, 0, 0}, {0.6f, 0.85f}, {1, 1, 0, 0}};
    collect.transition_y.keys = {{0, 0, 0, 0}, {0.5f, 0.35f}, {1, 1, 2.5f, 0}};
    collect.angleCurve.keys = {{0, 0, 0, 0}, {0.3f, 1}, {1, 0, 0, 0}};
    collect._3dCamera = ctx.camera;
    collect.worldCamera = ctx.camera;
    // An otherwise empty node that marks where the flying coins start, 40 above the centre.
    Node& origin = CreateUiNode(scene, "EffectOrigin", &effects);
    RectOf(origin).Place({0.5f, 0.5f}, {10, 10}, {0, 40});
    // Between the play screen's cards and the keyboard, clear of the panel; the menu's tiles
    // have the same gap.
    PopUp<UI_EarnCoinEffect>(ctx, effects, "EarnCoinEffect", true, {-220, 0});
    PopUp<UI_EarnXpEffect>(ctx, effects, "EarnXpEffect", false, {-10, 0});
    BuildLevelup(ctx, effects);

    // From here on the callbacks are wired. The dialogs are reached through static functions, so
    // those lambdas capture nothing.
    RewardsLink& link = ctx.services.Get<RewardsLink>();
    link.showDailyGift = [](std::function<void()> yes, std::function<void()> no) {
        DailyGiftWindow::showDialog(std::move(yes), std::move(no));
    };
    link.showBuy = [](int coins, const std::string& text, std::function<void()> onBought,
                      std::shared_ptr<const platform::AudioClip> demo, bool limit) {
        BuyWindow::showDialog(coins, text, std::move(onBought), std::move(demo), limit);
    };
    link.showTvAd = [](const std::string& zone) { TvAdWindow::showDialog(zone); };
    link.showFreeCoins = [] { FreeCoinWindow::showDialog(); };
    // The pointer is captured by value because the variable ends with this function; the slot it
    // points to belongs to the scene.
    link.freeVideoCoinEarn = [videoSlot] { return videoSlot ? videoSlot->coinEarn : 0; };
    // The capture refers to the component on the timers node, not to a local object, so it remains
    // usable after this function returns.
    link.freeVideoTimer = [&freeVideo] { return &freeVideo; };

    // The recorder's purchases (training mode for a song) pay through the same window, without
    // the video's rate limit.
    ctx.services.Get<OrgRecordManager::Seams>().buyDialog = [](int coins, const std::string& text,
                                                               std::function<void()> onBought) {
        // The null argument means no demo recording, and false leaves the limit off.
        BuyWindow::showDialog(coins, text, std::move(onBought), nullptr, false);
    };

    auto& seams = ctx.services.Get<GameManager::Seams>();
    const engine::Prefab coinIcon = CoinIcon();
    // scene and origin are captured by reference and must outlive the seam; the prefab is captured
    // by value because coinIcon is a local.
    seams.showCoinEffect = [&scene, &origin, coinIcon](int count) {
        UI_EarnCoinEffect::Show(count);
        // The pill has been asked to show by now whatever the count; flying coins are for real
        // gains only.
        if (count <= 0) return;
        if (Node* to = ActiveCoinPill(scene))
            UICollectResource::Emit(coinIcon, std::clamp(count / 10, 3, 10), origin, *to, {}, 120, 0, {},
                                    UICollectResource::WorldType::_2D_2D);
    };
    seams.showXpEffect = [](int count) { UI_EarnXpEffect::Show(count); };
    seams.showLevelupPanel = [](int level) { UI_LevelupEffect::Show(level); };
    engine::Node* profileNode = ctx.pages ? ctx.pages->Find("MainMenu/TopBar/MiniProfile") : nullptr;
    // Looked up once here, so the profile has to be in the menu already. If it is not, the refresh
    // does nothing.
    MiniProfile* profile = profileNode ? profileNode->GetComponent<MiniProfile>() : nullptr;
    seams.refreshMiniProfile = [profile] {
        if (profile) profile->Refresh();
    };
    seams.refreshPanelButtons = [](engine::Node*) {
        // The panel is read at each call, as it may not exist yet or may have no list. The node
        // argument is ignored and the whole list is refreshed.
        OrgMenuManager* panel = OrgMenuManager::instance;
        if (!panel || !panel->displayCotainer) return;
        engine::Node& list = panel->displayCotainer->GetNode();
        for (int i = 0; i < list.ChildCount(); ++i)
            if (auto* b = list.GetChild(i)->GetComponent<DisplayButtonItem>();
                b && !list.GetChild(i)->IsDestroyed())
                b->Refresh(false);
    };
}

} // namespace navaz
