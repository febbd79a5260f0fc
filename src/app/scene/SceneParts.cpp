/*
 * Builds small pieces of interface as node trees under a node the caller gives, and returns the
 * root or the component that drives it. The builders create the images and texts, place them by
 * fixed sizes, then store pointers to them in a component such as CoinCounter or MiniProfile,
 * which can then change them without a search. Text goes through Line, which expects display text,
 * so raw Persian has to pass AppContext::Shape first. Graphics here are closed to touches, except
 * the round button's, so a pill or card laid over a page does not block what lies under it.
 */
#include "app/scene/SceneParts.h"

#include "app/AppContext.h"
#include "app/scene/Icons.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "screens/CoinCounter.h"
#include "screens/HandTutorial.h"
#include "screens/MiniProfile.h"
#include "screens/Palette.h"
#include "screens/UI_Avatar.h"

namespace navaz {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;

Text& Line(Node& parent, const std::string& name, const std::string& display, float size, engine::Color color,
           TextAnchor align) {
    Text& t = CreateText(parent, name, display, size, color);
    t.alignment = align;
    t.wrap = false;
    t.raycastTarget = false;
    return t;
}

// The anchor doubles as the pivot, so the offset runs from the parent's edge or corner to the same
// edge or corner of the pill: {1, 1} with {-20, -20} leaves 20 units at the top and the right.
Node& BuildCoinPill(AppContext&, Node& parent, Vector2 anchor, Vector2 offset) {
    Image& pill = CreateImage(parent, "Coins", pal::Panel, 22);
    pill.shadowSpread = 10;
    pill.raycastTarget = false;
    RectOf(pill.GetNode()).Place(anchor, {150, 44}, offset, anchor);
    // The coin: a saffron disc with a darker rim.
    Image& coin = CreateImage(pill.GetNode(), "CoinIcon", pal::Saffron, 15);
    coin.raycastTarget = false;
    RectOf(coin.GetNode()).Place({1, 0.5f}, {30, 30}, {-8, 0}, {1, 0.5f});
    Image& rim = CreateImage(coin.GetNode(), "Rim", pal::TextOnLight.WithAlpha(0.35f), 11);
    rim.outline = 2;
    rim.raycastTarget = false;
    RectOf(rim.GetNode()).Place({0.5f, 0.5f}, {22, 22});
    Text& value = Line(pill.GetNode(), "Value", "0", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter);
    value.bold = true;
    // The coin takes 8 + 30 = 38 units at the right end, so the inset of 44 keeps the digits 6
    // units clear of it.
    RectOf(value.GetNode()).Stretch(10, 0, 44, 0);
    pill.GetNode().AddComponent<CoinCounter>().text = &value;
    return pill.GetNode();
}

// The parts fit a card of 330 by 64 exactly, so a change to one size moves its neighbours. In
// height, the level ends at 6 + 24 = 30, where the nickname starts (64 - 6 - 28). Along the
// bottom, the track runs from 14 to 130, the XP text from 134 to 186, and the level starts at 330
// - 66 - 78 = 186.
Node& BuildMiniProfile(AppContext&, Node& parent, Vector2 anchor, Vector2 offset) {
    Image& card = CreateImage(parent, "MiniProfile", pal::Panel, 24);
    card.shadowSpread = 10;
    card.raycastTarget = false;
    RectOf(card.GetNode()).Place(anchor, {330, 64}, offset, anchor);
    Image& avatar = CreateImage(card.GetNode(), "Avatar", pal::Saffron.WithAlpha(0.85f), 24);
    avatar.raycastTarget = false;
    RectOf(avatar.GetNode()).Place({1, 0.5f}, {48, 48}, {-8, 0}, {1, 0.5f});
    Image& picture = CreateImage(avatar.GetNode(), "Picture", engine::Color::White());
    picture.raycastTarget = false;
    RectOf(picture.GetNode()).Stretch(2, 2, 2, 2);
    auto& avatarView = avatar.GetNode().AddComponent<UI_Avatar>();
    avatarView.avatarImage = &picture;
    avatarView.ShowDefault();
    auto& profile = card.GetNode().AddComponent<MiniProfile>();
    profile.avatar = &avatarView;
    profile.nickname =
        &Line(card.GetNode(), "Nickname", "", pal::BodySize - 2, pal::Ivory, TextAnchor::MiddleRight);
    // Line has turned wrapping off, so a long nickname shrinks to its 250 units instead, down to
    // size 12.
    profile.nickname->bestFit = true;
    profile.nickname->minFontSize = 12;
    RectOf(profile.nickname->GetNode()).Place({1, 1}, {250, 28}, {-66, -6}, {1, 1});
    profile.level = &Line(card.GetNode(), "Level", "", pal::SmallSize, pal::Saffron, TextAnchor::MiddleRight);
    RectOf(profile.level->GetNode()).Place({1, 0}, {78, 24}, {-66, 6}, {1, 0});
    Image& track = CreateImage(card.GetNode(), "XpTrack", pal::NightLapis, 4);
    track.raycastTarget = false;
    RectOf(track.GetNode()).Place({0, 0}, {116, 8}, {14, 14}, {0, 0});
    Image& fill = CreateImage(track.GetNode(), "Fill", pal::Turquoise, 4);
    fill.raycastTarget = false;
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Horizontal;
    fill.fillOrigin = Image::FillOrigin::Right; // grows the way Persian reads
    // The fill's rectangle covers the whole track; progress shows through the filled share of the
    // image, not through its width.
    RectOf(fill.GetNode()).Stretch();
    profile.xpFill = &fill;
    profile.xpText = &Line(card.GetNode(), "Xp", "", 13, pal::IvoryMuted, TextAnchor::MiddleCenter);
    RectOf(profile.xpText->GetNode()).Place({0, 0}, {52, 20}, {134, 8}, {0, 0});
    return card.GetNode();
}

Button& RoundIconButton(Node& parent, const std::string& name, const char* icon, engine::Color background,
                        engine::Color ink, float size) {
    // A corner radius of half the size turns the square into a circle, and the icon scales along:
    // size 64 gives a radius of 32 and a glyph of 28.8.
    Button& b = CreateButton(parent, name, icon, background, ink, size * 0.45f, size / 2);
    // The cast is unchecked: it relies on CreateButton having made an Image the target graphic.
    static_cast<Image*>(b.targetGraphic)->shadowSpread = 8;
    RectOf(b.GetNode()).Place({0.5f, 0.5f}, {size, size});
    return b;
}

void BuildHintPill(AppContext& ctx, Node& parent, const std::string& raw) {
    Image& pill = CreateImage(parent, "Pill", pal::NightLapis.WithAlpha(0.94f), 24);
    pill.shadowSpread = 14;
    pill.raycastTarget = false;
    RectOf(pill.GetNode()).Stretch();
    Image& edge = CreateImage(pill.GetNode(), "Edge", pal::Saffron, 24);
    edge.outline = 2;
    edge.raycastTarget = false;
    RectOf(edge.GetNode()).Stretch();
    Text& t =
        Line(pill.GetNode(), "Text", ctx.Shape(raw), pal::BodySize, pal::Ivory, TextAnchor::MiddleCenter);
    RectOf(t.GetNode()).Stretch(16, 0, 16, 0);
    // A gentle breathing, so the eye finds it.
    auto& a = parent.AddComponent<engine::Animator>();
    // The animator sits on the parent, so pill, edge and text swell as one, between scale 1 and
    // 1.03 and between 0.92 and full opacity. Anything else put under that parent breathes too.
    a.AddState("Breathe", 0.9f, {1, {1.03f, 1.03f, 1}, {}}, true).from = {0.92f, {1, 1, 1}, {}};
}

HandTutorial& BuildHand(AppContext&, Node& parent, const std::string& name, HandMotion motion, Node* target,
                        Vector2 offset, Node* shownWith) {
    // With `shownWith` the hand hangs under that node and shares its visibility; `parent` then
    // serves just to reach the scene.
    Node& holder = CreateUiNode(parent.GetScene(), name, shownWith ? shownWith : &parent);
    RectOf(holder).Place({0.5f, 0.5f}, {64, 64});
    auto& hand = holder.AddComponent<HandTutorial>();
    hand.type = motion == HandMotion::Tap ? HandTutorial::Type::Tap : HandTutorial::Type::LeftToRight;
    hand.target = target;
    hand.offsetTarget = {offset.x, offset.y, 0};
    // Two nodes keep two movements apart: HandTutorial works on the holder, while the animator
    // shifts and scales the picture inside it. On one node, both would write the same position.
    Node& picture = CreateUiNode(parent.GetScene(), "Picture", &holder);
    RectOf(picture).Stretch();
    Text& glyph = Line(picture, "Glyph", icons::HandPointer, 54, pal::Ivory, TextAnchor::MiddleCenter);
    glyph.shadowColor = {0, 0, 0, 0.6f};
    glyph.shadowOffset = {2, -3};
    RectOf(glyph.GetNode()).Stretch();
    auto& a = picture.AddComponent<engine::Animator>();
    // The hand's own motion is the default state, so it moves again each time its hint shows.
    auto tap = [&] {
        a.AddState("Tap", 0.7f, {1, {0.86f, 0.86f, 1}, {0, -6, 0}}, true).from = {1, {1, 1, 1}, {}};
    };
    auto sweep = [&] {
        // The sweep is centred on the holder: from 180 units left of it to 180 right, 360 in 1.4
        // seconds.
        a.AddState("LeftToRight", 1.4f, {1, {1, 1, 1}, {180, 0, 0}}, true).from = {
            1, {1, 1, 1}, {-180, 0, 0}};
    };
    // Both states are added in either case, and the order alone picks the default: the first one
    // added. It has to agree with `hand.type`, set from the same `motion` above.
    if (motion == HandMotion::Tap) {
        tap();
        sweep();
    } else {
        sweep();
        tap();
    }
    return hand;
}

} // namespace navaz
