/*
 * Builds the song-sharing screens: the online list page with its row template, and the windows for
 * profiles, avatar choice, rating, song editing and uploading. BuildSharing drives the rest,
 * creating the page first, then the windows that refer to it, then the row template, which needs
 * the profile window. Parts are joined by raw pointers and by listeners holding references to
 * components, so those nodes must outlive the callbacks. It ends by filling hooks in the menu and
 * recorder services, through which opening the page, rating a song, showing its author and
 * publishing a take reach these screens.
 */
#include "app/scene/SharingScene.h"

#include <string>

#include "app/AppContext.h"
#include "app/scene/Backdrop.h"
#include "app/scene/Icons.h"
#include "app/scene/SharingParts.h"
#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "persistence/AvatarData.h"
#include "persistence/OnlineTimer.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "recording/UIPlayer.h"
#include "screens/FText.h"
#include "screens/MenuManager.h"
#include "screens/OrgMenuManager.h"
#include "screens/Page.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/ScreensScene.h"
#include "screens/UI_Avatar.h"
#include "sharing/AvatarSlot.h"
#include "sharing/AvatarWindow.h"
#include "sharing/EditorInfoClipWindow.h"
#include "sharing/LikeWindow.h"
#include "sharing/OnlineCategoryPanel.h"
#include "sharing/OnlinePage.h"
#include "sharing/ProfileWindow.h"
#include "sharing/UI_AdaptorList.h"
#include "sharing/UI_ClipRow.h"
#include "sharing/UploadWindow.h"

namespace navaz {

namespace {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
using namespace kit;

// The card is inset by 4 at top and bottom, which leaves it 80 high; a 60-unit avatar centred in
// it has 10 units free above and below.
constexpr float RowHeight = 88;
// Room kept under the last row for the next-page button. The button is 52 high and starts 16 above
// the content's bottom, so it uses 68 of the 84 and leaves 16 between itself and the rows.
constexpr float FooterHeight = 84;
// Drawn twice in a song row, once dim and once coloured. Both must use the same picture, or the
// filled stars would not cover the empty ones.
constexpr const char* StarsSprite = "icons/stars5.png";

// Returns an empty string when the value resources do not exist yet or carry no default avatar, so
// a row can still be built without them.
std::string DefaultAvatarSprite() {
    const ValueResources* values = ValueResources::instance;
    return values && values->defaultAvatar ? values->defaultAvatar->avatar : std::string();
}

// With wrapping off, long text keeps to one line and does not push into the line below. Callers
// that show titles or nicknames of unknown length therefore also turn on bestFit with a smallest
// font size.
Text& Line(Node& parent, const std::string& name, const std::string& display, float size, engine::Color color,
           TextAnchor align) {
    Text& t = CreateText(parent, name, display, size, color);
    t.alignment = align;
    t.wrap = false;
    return t;
}

// A round button carrying one icon.
Button& IconButton(Node& parent, const std::string& name, const char* icon, engine::Color face,
                   engine::Color ink, float size) {
    // Glyph and corner radius follow from the size: 50 gives a 21-unit icon and a radius of 25,
    // which rounds the square into a circle. Callers that place the button repeat the same size.
    Button& b = CreateButton(parent, name, icon, face, ink, size * 0.42f, size / 2);
    RectOf(b.GetNode()).sizeDelta = {size, size};
    return b;
}

// A picture of a player in a round frame; `avatar` fills it.
UI_Avatar& AvatarView(Node& parent, const std::string& name, float size) {
    // The frame ignores touches, so a tap on it reaches whatever lies behind; a caller that wants
    // the picture itself to be tappable has to turn raycastTarget back on. The UI_Avatar sits on
    // the frame, not on the inner picture, so the node of the returned view is the one to
    // position.
    Image& frame = CreateImage(parent, name, pal::Saffron.WithAlpha(0.85f), size / 2);
    frame.raycastTarget = false;
    RectOf(frame.GetNode()).sizeDelta = {size, size};
    Image& picture = CreateImage(frame.GetNode(), "Picture", engine::Color::White());
    picture.sprite = DefaultAvatarSprite();
    picture.raycastTarget = false;
    // The inset of 2 on each side lets the saffron frame show as a thin ring around the picture.
    RectOf(picture.GetNode()).Stretch(2, 2, 2, 2);
    auto& view = frame.GetNode().AddComponent<UI_Avatar>();
    view.avatarImage = &picture;
    return view;
}

// The list's row views: three sections over one card, right to left as a Persian reader scans.
engine::Prefab RowPrefab(ProfileWindow* profileWindow) {
    // The builder lambda runs for each row made from the prefab, so everything created inside
    // belongs to that one row. The window pointer is copied into it, which means the profile
    // window must exist before the prefab does and must live as long as rows can be made or
    // tapped.
    return engine::Prefab("ClipRow", [profileWindow](Node& top) {
        engine::Scene& scene = top.GetScene();
        RectTransform& rect = top.AddComponent<RectTransform>();
        // Both horizontal anchors span the parent, so a width of 0 in sizeDelta means exactly the
        // content's width, while RowHeight is the real height. With the pivot in the middle, a row
        // touching the top of the content has its position 44 below that edge.
        rect.anchorMin = {0, 1};
        rect.anchorMax = {1, 1};
        rect.pivot = {0.5f, 0.5f};
        rect.sizeDelta = {0, RowHeight};
        auto& row = top.AddComponent<UI_ClipRow>();
        row.profileWindow = profileWindow;
        // Rows shown again come in with a short fade, so a list switch reads as new.
        auto& animator = top.AddComponent<engine::Animator>();
        animator.AddState("Idle", 0.01f, PoseOf(1, 1));
        // The pose starts at 0.35 and not at 0, so the row stays faintly visible through the whole
        // fade and the list does not flash empty.
        animator.AddState("Show", 0.18f, PoseOf(1, 1)).from = PoseOf(0.35f, 1);
        animator.AddTransition({"", "Show", "Show", engine::Animator::ConditionMode::If});

        Button& card = CreateButton(top, "Card", "", pal::PanelRaised, pal::Ivory, pal::BodySize, 16);
        RectOf(card.GetNode()).Stretch(6, 4, 10, 4);
        // row is already a reference, so capturing it by reference binds the component and not the
        // local name; the listener stays valid after this builder returns, as long as the node
        // lives. The window and page listeners further down rely on the same rule.
        card.onClick.AddListener([&row] {
            // A row without a clip fails this test and goes to Play, just as songs do, so Play is
            // the method that meets a null currenClip.
            if (row.currenClip && row.currenClip->type == OnlinePage::ClipRowData::Type::Author)
                row.OpenProfile();
            else
                row.Play();
        });
        Node& c = card.GetNode();
        Image& select = CreateImage(c, "Selected", pal::Saffron, 16);
        // The outline covers the whole card, so it must not catch touches, or the card's button
        // beneath would stop getting them.
        select.outline = 2.5f;
        select.raycastTarget = false;
        RectOf(select.GetNode()).Stretch();
        row.selectEffect = &select.GetNode();

        // The sections fill the same card and lie on top of one another. Nothing here hides them;
        // the row gets a pointer to each and has to leave one visible to suit its clip.
        const auto section = [&](const char* name) -> Node& {
            Node& s = CreateUiNode(scene, name, &c);
            RectOf(s).Stretch();
            return s;
        };
        // Offsets on the right side are measured from the card's right edge: the rank covers 10 to
        // 62, the picture 68 to 128, and the title starts at 142. Widening one means moving those
        // after it.
        const auto rank = [&](Node& s) -> Text& {
            Text& t = Line(s, "Rank", "", pal::BodySize + 2, pal::Saffron, TextAnchor::MiddleCenter);
            t.bold = true;
            RectOf(t.GetNode()).Place({1, 0.5f}, {52, 40}, {-10, 0}, {1, 0.5f});
            return t;
        };
        // The button takes its own tap, so the card's check of the clip type is skipped. That
        // suits songs; the author section has no such button, since its card opens a profile.
        const auto play = [&](Node& s) {
            Button& b = IconButton(s, "Play", icons::Play, pal::Turquoise, pal::Ivory, 50);
            RectOf(b.GetNode()).Place({0, 0.5f}, {50, 50}, {18, 0}, {0, 0.5f});
            b.onClick.AddListener([&row] { row.Play(); });
        };
        // Offsets on the left side are measured from the left edge: play covers 18 to 68, the
        // length 78 to 162, the stars 182 to 292 and the edit button 318 to 360. The right-hand
        // group of a published song ends at 578, so the card must be at least 938 wide to keep the
        // two apart.
        const auto length = [&](Node& s) -> Text& {
            Text& t = Line(s, "Length", "", pal::BodySize - 2, pal::IvoryMuted, TextAnchor::MiddleCenter);
            RectOf(t.GetNode()).Place({0, 0.5f}, {84, 30}, {78, 0}, {0, 0.5f});
            return t;
        };

        // A published song.
        Node& online = section("Online");
        row.online = &online;
        row.onlineRankNumber = &rank(online);
        UI_Avatar& avatar = AvatarView(online, "Avatar", 60);
        RectOf(avatar.GetNode()).Place({1, 0.5f}, {60, 60}, {-68, 0}, {1, 0.5f});
        row.onlineAvatar = &avatar;
        // The picture opens the author's profile.
        Button& toProfile = avatar.GetNode().AddComponent<Button>();
        toProfile.targetGraphic = avatar.GetNode().GetComponent<Image>();
        // AvatarView switched this off. Without it the frame would not be touchable, and a tap on
        // the picture would land on the card and play the song instead.
        avatar.GetNode().GetComponent<Image>()->raycastTarget = true;
        toProfile.onClick.AddListener([&row] { row.OpenProfile(); });
        Text& title = Line(online, "Title", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleRight);
        title.bold = true;
        title.bestFit = true;
        title.minFontSize = 15;
        // The two text lines share the card's height around its middle: the title spans 3 below to
        // 31 above, the nickname 4 to 30 below. That leaves one unit between them, so neither box
        // can grow without moving the other.
        RectOf(title.GetNode()).Place({1, 0.5f}, {340, 34}, {-142, 14}, {1, 0.5f});
        row.onlineTitleText = &title;
        Text& nick = Line(online, "Nickname", "", pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight);
        nick.bestFit = true;
        nick.minFontSize = 12;
        RectOf(nick.GetNode()).Place({1, 0.5f}, {340, 26}, {-142, -17}, {1, 0.5f});
        row.onlineNickname = &nick;
        Image& badge = CreateImage(online, "EditorChoice", pal::Saffron, 13);
        badge.raycastTarget = false;
        // The title box ends at 142 + 340 = 482 from the right, so the badge begins 12 units after
        // it.
        RectOf(badge.GetNode()).Place({1, 0.5f}, {84, 26}, {-494, 0}, {1, 0.5f});
        Text& badgeText = Line(badge.GetNode(), "Text", Shape(std::string("منتخب ") + icons::Certificate),
                               pal::SmallSize - 2, pal::TextOnLight, TextAnchor::MiddleCenter);
        badgeText.bold = true;
        RectOf(badgeText.GetNode()).Stretch();
        row.editorChoiceBadge = &badge.GetNode();
        Button& edit = IconButton(online, "Edit", icons::Ellipsis, pal::Panel, pal::IvoryMuted, 42);
        RectOf(edit.GetNode()).Place({0, 0.5f}, {42, 42}, {318, 0}, {0, 0.5f});
        edit.onClick.AddListener([&row] { row.EditButton(); });
        // Despite the field's name, this is the ellipsis button, and its tap calls EditButton. The
        // row receives the node and not the Button, so it can switch the whole control on or off.
        row.onlineRemoveClipButton = &edit.GetNode();
        Image& starsBack = CreateImage(online, "Stars", pal::IvoryMuted.WithAlpha(0.3f));
        starsBack.sprite = StarsSprite;
        starsBack.raycastTarget = false;
        RectOf(starsBack.GetNode()).Place({0, 0.5f}, {110, 22}, {182, 8}, {0, 0.5f});
        Image& starsFill = CreateImage(starsBack.GetNode(), "Fill", pal::Saffron);
        starsFill.sprite = StarsSprite;
        // The coloured copy lies exactly over the dim one and is cut off horizontally from the
        // left. A fill of 0.7 uncovers 77 of the 110 units, so fractions of a star can be shown
        // without separate star images.
        starsFill.type = Image::Type::Filled;
        starsFill.fillMethod = Image::FillMethod::Horizontal;
        starsFill.fillOrigin = Image::FillOrigin::Left;
        starsFill.raycastTarget = false;
        RectOf(starsFill.GetNode()).Stretch();
        row.onlineFillStar = &starsFill;
        // The count sits in a node of its own, and the row gets both, so it can hide the whole
        // line or just change its text.
        Node& rated = CreateUiNode(scene, "Rates", &online);
        RectOf(rated).Place({0, 0.5f}, {110, 20}, {182, -16}, {0, 0.5f});
        Text& rates = Line(rated, "Count", "", pal::SmallSize - 2, pal::IvoryMuted, TextAnchor::MiddleCenter);
        RectOf(rates.GetNode()).Stretch();
        row.onlineRateObject = &rated;
        row.onlineRateNumText = &rates;
        row.onlineTimeLenghtText = &length(online);
        play(online);

        // A song on this device, not published.
        Node& offline = section("Offline");
        row.offline = &offline;
        row.offlineRankNumber = &rank(offline);
        Image& device = CreateImage(offline, "Device", pal::Turquoise.WithAlpha(0.25f), 30);
        device.raycastTarget = false;
        // Same place and size as the avatar of a published song, so titles start at the same
        // offset in both kinds of row when a list mixes them.
        RectOf(device.GetNode()).Place({1, 0.5f}, {60, 60}, {-68, 0}, {1, 0.5f});
        Text& deviceSign =
            Line(device.GetNode(), "Sign", icons::Mobile, 30, pal::Turquoise, TextAnchor::MiddleCenter);
        RectOf(deviceSign.GetNode()).Stretch();
        Text& offTitle = Line(offline, "Title", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleRight);
        offTitle.bold = true;
        offTitle.bestFit = true;
        offTitle.minFontSize = 15;
        RectOf(offTitle.GetNode()).Place({1, 0.5f}, {340, 34}, {-142, 14}, {1, 0.5f});
        row.offlineTitleText = &offTitle;
        Text& date = Line(offline, "Date", "", pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight);
        RectOf(date.GetNode()).Place({1, 0.5f}, {340, 26}, {-142, -17}, {1, 0.5f});
        row.offlineDateText = &date;
        Image& tag = CreateImage(offline, "OnDevice", pal::Turquoise, 13);
        tag.outline = 1.5f;
        tag.raycastTarget = false;
        RectOf(tag.GetNode()).Place({1, 0.5f}, {120, 26}, {-494, 0}, {1, 0.5f});
        Text& tagText = Line(tag.GetNode(), "Text", Shape("روی این دستگاه"), pal::SmallSize - 2,
                             pal::Turquoise, TextAnchor::MiddleCenter);
        RectOf(tagText.GetNode()).Stretch();
        // The length and play helpers use the same offsets here as for a published song; stars,
        // rating count and edit button have no counterpart in this section.
        row.offlineClipLengthText = &length(offline);
        play(offline);

        // A player of the week.
        Node& author = section("Author");
        row.aurthor = &author;
        row.authorRankNumber = &rank(author);
        UI_Avatar& face = AvatarView(author, "Avatar", 60);
        RectOf(face.GetNode()).Place({1, 0.5f}, {60, 60}, {-68, 0}, {1, 0.5f});
        row.authorAvatar = &face;
        Text& name = Line(author, "Nickname", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleRight);
        name.bold = true;
        name.bestFit = true;
        name.minFontSize = 15;
        // With no second line below it, the name is centred vertically. It is also wider than a
        // song title, because no badge follows it: it ends at 562 from the right, while the score
        // and its label end at 344 from the left.
        RectOf(name.GetNode()).Place({1, 0.5f}, {420, 34}, {-142, 0}, {1, 0.5f});
        row.authorNickname = &name;
        Image& scorePill = CreateImage(author, "Score", pal::Panel, 17);
        scorePill.raycastTarget = false;
        RectOf(scorePill.GetNode()).Place({0, 0.5f}, {200, 40}, {24, 0}, {0, 0.5f});
        Text& scoreSign = Line(scorePill.GetNode(), "Sign", icons::Fire, pal::BodySize, pal::Saffron,
                               TextAnchor::MiddleCenter);
        RectOf(scoreSign.GetNode()).Place({1, 0.5f}, {32, 32}, {-8, 0}, {1, 0.5f});
        Text& score =
            Line(scorePill.GetNode(), "Value", "", pal::BodySize, pal::Ivory, TextAnchor::MiddleCenter);
        score.bold = true;
        // The right inset of 44 clears the fire sign, which covers 8 to 40 from the pill's right
        // edge, so the number is centred in the space that remains.
        RectOf(score.GetNode()).Stretch(10, 0, 44, 0);
        row.authorScore = &score;
        Text& scoreLabel = Line(author, "ScoreLabel", Shape("امتیاز هفته"), pal::SmallSize, pal::IvoryMuted,
                                TextAnchor::MiddleRight);
        RectOf(scoreLabel.GetNode()).Place({0, 0.5f}, {110, 30}, {234, 0}, {0, 0.5f});
    });
}

// The player page's author strip gets its picture the first time it shows an online song.
void BindAuthorAvatar(UIPlayer& ui, const std::string& avatarJson) {
    // The hook may be called for a player view that has no avatar node; the author strip then
    // simply stays without a picture.
    if (!ui.avatar) return;
    auto* view = ui.avatar->GetComponent<UI_Avatar>();
    // The UI_Avatar on the node doubles as the mark that the picture was already made. Later songs
    // find it and reuse it, so pictures do not pile up under the strip.
    if (!view) {
        Image& picture = CreateImage(*ui.avatar, "Picture", engine::Color::White());
        picture.raycastTarget = false;
        RectOf(picture.GetNode()).Stretch(3, 3, 3, 3);
        view = &ui.avatar->AddComponent<UI_Avatar>();
        view->avatarImage = &picture;
    }
    // Going back to the default first means the new author's data is never applied on top of the
    // previous author's picture.
    view->ShowDefault();
    view->Bind(Avatar::Pars(avatarJson));
}

// One button of the category column. The type string names the node and is also handed to
// OnlinePageLook with the button's graphics, so it works as a key as well as a name.
struct CategoryEntry {
    const char* type;
    const char* label;
    const char* icon;
    // A member pointer lets one loop wire every button; the panel to call it on is supplied when
    // the button is tapped.
    void (OnlineCategoryPanel::*action)();
};

// Creates the page with its list, next-page button, empty hint and category column, and hands the
// page back through pageOut. The list has no row template when this returns: BuildSharing adds it
// later, because rows need the profile window, which in turn needs this page.
void BuildOnlinePage(AppContext& ctx, OnlinePage*& pageOut) {
    engine::Scene& scene = ctx.scene;
    // The same name, "Online", is what the recorder's showOnlinePage hook passes to MenuManager in
    // BuildSharing.
    Node& node = CreateUiNode(scene, "Online", ctx.pages);
    RectOf(node).Stretch();
    AddPageBackground(node, {0.4f, 0.55f});
    AddPageMotion(node);
    Page& page = node.AddComponent<Page>();

    auto& online = node.AddComponent<OnlinePage>();
    online.page = &page;
    pageOut = &online;

    // Header over the list: the list's title on the right, the way back on the left.
    Node& header = CreateUiNode(scene, "Header", &node);
    RectOf(header).Place({0, 1}, {980, 80}, {16, -10}, {0, 1});
    Text& title = Line(header, "Title", "", pal::TitleSize - 4, pal::Saffron, TextAnchor::MiddleRight);
    title.bold = true;
    // The left inset of 80 keeps the title off the back button, which covers 6 to 62.
    RectOf(title.GetNode()).Stretch(80, 0, 12, 0);
    online.title = &title.GetNode().AddComponent<FText>();
    Button& back = IconButton(header, "Back", icons::Back, pal::Panel, pal::Ivory, 56);
    RectOf(back.GetNode()).Place({0, 0.5f}, {56, 56}, {6, 0}, {0, 0.5f});
    back.onClick.AddListener([&online] { online.Back(); });

    // The list.
    ScrollView& scroll = CreateScrollView(node, "List", true, pal::Panel.WithAlpha(0.55f));
    RectOf(scroll.GetNode()).Place({0, 0}, {980, 612}, {16, 16}, {0, 0});
    scroll.movementType = ScrollView::MovementType::Elastic;
    scroll.scrollSensitivity = 1.5f;
    Scrollbar& bar = CreateScrollbar(scroll.GetNode(), "Scrollbar", pal::NightLapis.WithAlpha(0.5f),
                                     pal::Turquoise.WithAlpha(0.8f), true);
    RectOf(bar.GetNode()).Place({0, 0.5f}, {6, 596}, {-10, 0}, {0, 0.5f});
    scroll.verticalScrollbar = &bar;
    RectTransform& viewport = *scroll.viewport;
    viewport.Stretch(4, 6, 4, 6);
    Node& content = scroll.content->GetNode();
    auto& list = scroll.GetNode().AddComponent<UI_AdaptorList>();
    // The list has to be told of this space, because the next-page button is placed by its own
    // anchor and is not one of the rows.
    list.footerHeight = FooterHeight;
    online.clipsAdaptorList = &list;

    // As a child of the content and not of the page, the button scrolls with the rows and comes
    // into view when the player reaches the end of the list.
    Button& more = CreateButton(content, "NextPage", Shape(std::string("صفحه بعد  ") + icons::ChevronDown),
                                pal::Turquoise, pal::Ivory, pal::ButtonSize - 2, 26);
    RectOf(more.GetNode()).Place({0.5f, 0}, {260, 52}, {0, 16}, {0.5f, 0});
    more.onClick.AddListener([&online] { online.GetNextPageData(); });

    // The hint hangs on the scroll view itself, not on its content, so it stays in the middle of
    // the list area wherever the content is scrolled.
    Node& empty = CreateUiNode(scene, "EmptyHint", &scroll.GetNode());
    RectOf(empty).Place({0.5f, 0.5f}, {600, 120});
    Text& emptySign =
        Line(empty, "Sign", icons::Headphones, 48, pal::IvoryMuted.WithAlpha(0.6f), TextAnchor::MiddleCenter);
    RectOf(emptySign.GetNode()).Place({0.5f, 1}, {600, 60}, {0, 0}, {0.5f, 1});
    Text& emptyText = Line(empty, "Text", Shape("هنوز آهنگی در این فهرست نیست"), pal::BodySize,
                           pal::IvoryMuted, TextAnchor::MiddleCenter);
    RectOf(emptyText.GetNode()).Place({0.5f, 0}, {600, 40}, {0, 0}, {0.5f, 0});
    // Starts hidden so that an unfilled list does not claim to be empty; OnlinePageLook holds the
    // node to show it.
    empty.SetActive(false);

    // The category column.
    Image& column = CreateImage(node, "Categories", pal::Panel, 22);
    column.shadowSpread = 14;
    RectOf(column.GetNode()).Place({1, 0}, {256, 688}, {-16, 16}, {1, 0});
    Text& columnTitle = Line(column.GetNode(), "Heading",
                             Shape(std::string("آهنگ‌های آنلاین  ") + icons::Globe),
                             pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter);
    columnTitle.bold = true;
    RectOf(columnTitle.GetNode()).Place({0.5f, 1}, {240, 56}, {0, -8}, {0.5f, 1});
    auto& panel = column.GetNode().AddComponent<OnlineCategoryPanel>();
    panel.onlinePage = &online;
    // Holds what changes in appearance with the page's state: the next-page button, the empty hint
    // and the parts of each category button. It sits on the page node and is filled further by the
    // loop below.
    auto& look = node.AddComponent<OnlinePageLook>();
    look.page = &online;
    look.nextPage = &more.GetNode();
    look.emptyHint = &empty;
    const CategoryEntry entries[] = {
        {"BestMusicsOfWeek", "برترین های هفته", icons::Trophy, &OnlineCategoryPanel::GoToBestOfWeek},
        {"BestMusicsOfDay", "برترین های امروز", icons::Sun, &OnlineCategoryPanel::GoToBestOfDay},
        {"BestMusicsOfMonth", "برترین های ماه", icons::Calendar, &OnlineCategoryPanel::GoToBestOfMonth},
        {"NewMusics", "موسیقی های تازه", icons::Headphones, &OnlineCategoryPanel::GoToNewMusics},
        {"EditorChoiceSongs", "موسیقی های منتخب", icons::Certificate,
         &OnlineCategoryPanel::GoToEditorChoices},
        {"BestAuthors", "نوازنده های فعال هفته", icons::Users, &OnlineCategoryPanel::GoToBestAuthors},
        {"ProfileMusics", "موسیقی های من", icons::User, &OnlineCategoryPanel::GoToMyMusics},
        {"SearchSongs", "جست و جو", icons::Search, &OnlineCategoryPanel::GoToSearch},
        {"Pin", "نشان‌شده‌ها", icons::Pin, &OnlineCategoryPanel::GoToPin},
    };
    // Buttons are 60 high and start every 68, which leaves 8 between them. The ninth begins at 72
    // + 8 * 68 = 616 and ends at 676, inside the column's 688; a tenth would not fit without
    // changing the height or the step.
    float y = -72;
    for (const CategoryEntry& e : entries) {
        Button& b = CreateButton(column.GetNode(), std::string("GoTo") + e.type, "", pal::PanelRaised,
                                 pal::Ivory, pal::BodySize, 14);
        RectOf(b.GetNode()).Place({0.5f, 1}, {232, 60}, {0, y}, {0.5f, 1});
        y -= 68;
        Text& icon =
            Line(b.GetNode(), "Icon", e.icon, pal::BodySize + 2, pal::Turquoise, TextAnchor::MiddleCenter);
        RectOf(icon.GetNode()).Place({1, 0.5f}, {40, 40}, {-10, 0}, {1, 0.5f});
        Text& label = Line(b.GetNode(), "Label", Shape(e.label), pal::BodySize - 1, pal::Ivory,
                           TextAnchor::MiddleRight);
        label.bestFit = true;
        label.minFontSize = 14;
        RectOf(label.GetNode()).Stretch(12, 0, 56, 0);
        // Copied out of the entry because the table is local to this function and is gone by the
        // time a button is tapped. The type pointer stored below stays valid, since it points to a
        // string literal.
        const auto action = e.action;
        b.onClick.AddListener([&panel, action] { (panel.*action)(); });
        // The cast is unchecked and relies on CreateButton using an Image as the button's target
        // graphic.
        look.categories.push_back({e.type, static_cast<Image*>(b.targetGraphic), &label, &icon});
    }
    // The page begins hidden and appears when it is opened through the menu. Switching it off last
    // means everything above is built on an active node.
    node.SetActive(false);
}

// Lays out the profile card and wires its buttons. It takes the page and the avatar window by
// reference, so both must be built first; the page's link back to this window is set by
// BuildSharing.
ProfileWindow& BuildProfileWindow(Node& root, OnlinePage& online, AvatarWindow& avatars) {
    Node* card = nullptr;
    auto& w = MakeWindow<ProfileWindow>(root, "ProfileWindow", {560, 470}, card);
    w.onlinePage = &online;
    w.avatarWindow = &avatars;
    Button& close = IconButton(*card, "Close", icons::Close, pal::PanelRaised, pal::Ivory, 48);
    RectOf(close.GetNode()).Place({0, 1}, {48, 48}, {16, -16}, {0, 1});
    close.onClick.AddListener([&w] { w.CustomClose(); });
    // Everything but the close button goes under this node. The window can hide root, for example
    // while it has nothing to show, and the player can still close it.
    Node& content = CreateUiNode(card->GetScene(), "Root", card);
    RectOf(content).Stretch();
    w.root = &content;
    UI_Avatar& avatar = AvatarView(content, "Avatar", 132);
    RectOf(avatar.GetNode()).Place({0.5f, 1}, {132, 132}, {0, -34}, {0.5f, 1});
    w.avatar = &avatar;
    Text& nick = Line(content, "Nickname", "", pal::TitleSize - 4, pal::Ivory, TextAnchor::MiddleCenter);
    nick.bold = true;
    nick.bestFit = true;
    nick.minFontSize = 18;
    RectOf(nick.GetNode()).Place({0.5f, 1}, {480, 48}, {0, -178}, {0.5f, 1});
    w.nicknameText = &nick.GetNode().AddComponent<FText>();

    // Both edit buttons share this parent, so one switch shows or hides them together. They are
    // 228 wide each in a box of 480, which leaves a gap of 24.
    Node& edit = CreateUiNode(card->GetScene(), "EditBox", &content);
    RectOf(edit).Place({0.5f, 1}, {480, 52}, {0, -240}, {0.5f, 1});
    w.edit_box_root = &edit;
    Button& editName = CreateButton(edit, "EditNickname", Shape(std::string("ویرایش نام  ") + icons::Pencil),
                                    pal::Turquoise, pal::Ivory, pal::BodySize, 24);
    static_cast<Image*>(editName.targetGraphic)->outline = 2;
    RectOf(editName.GetNode()).Place({1, 0.5f}, {228, 48}, {0, 0}, {1, 0.5f});
    editName.onClick.AddListener([&w] { w.EditNickname(); });
    Button& editAvatar =
        CreateButton(edit, "EditAvatar", Shape(std::string("تغییر تصویر  ") + icons::Picture), pal::Turquoise,
                     pal::Ivory, pal::BodySize, 24);
    static_cast<Image*>(editAvatar.targetGraphic)->outline = 2;
    RectOf(editAvatar.GetNode()).Place({0, 0.5f}, {228, 48}, {0, 0}, {0, 0.5f});
    editAvatar.onClick.AddListener([&w] { w.EditAvatar(); });

    Button& songs = CreateButton(content, "Songs", Shape("موسیقی های من"), pal::Saffron, pal::TextOnLight,
                                 pal::ButtonSize, 28);
    RectOf(songs.GetNode()).Place({0.5f, 0}, {300, 56}, {0, 34}, {0.5f, 0});
    // The button's caption is reached by its node name. If there is no such child, songButtonText
    // is left unset here and the button keeps its initial caption.
    if (Node* label = songs.GetNode().Find("Label")) w.songButtonText = &label->AddComponent<FText>();
    songs.onClick.AddListener([&w] { w.ShowProfileMusics(); });
    return w;
}

// Builds a card with a horizontal strip and the template for its slots. No slot is created here:
// the window gets the container and the prefab and can fill the strip from them.
AvatarWindow& BuildAvatarWindow(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<AvatarWindow>(root, "AvatarWindow", {920, 350}, card);
    Label(*card, "Title", "تصویر نمایه‌ات را انتخاب کن", pal::BodySize + 4,
          pal::Ivory, TextAnchor::MiddleCenter, {0, 1}, {1, 1}, {80, -64}, {80, 10});
    Button& close = IconButton(*card, "Close", icons::Close, pal::PanelRaised, pal::Ivory, 44);
    RectOf(close.GetNode()).Place({0, 1}, {44, 44}, {14, -12}, {0, 1});
    close.onClick.AddListener([&w] { w.Close(); });
    ScrollView& strip = CreateScrollView(*card, "Strip", false, pal::NightLapis.WithAlpha(0.35f));
    RectOf(strip.GetNode()).Place({0.5f, 0}, {880, 246}, {0, 20}, {0.5f, 0});
    w.scrollRect = &strip;
    Node& slots = strip.content->GetNode();
    w.container = &slots;
    slots.AddComponent<SlotStrip>();

    // Runs for each slot made from the prefab. It holds a reference to the window, and each slot
    // also gets a pointer to it, so the window must outlive its slots.
    w.sampleSlot = engine::Prefab(AvatarWindow::slotName, [&w](Node& top) {
        RectTransform& r = top.AddComponent<RectTransform>();
        r.sizeDelta = {150, 216};
        Image& face = top.AddComponent<Image>();
        face.color = pal::PanelRaised;
        face.cornerRadius = 18;
        Button& tap = top.AddComponent<Button>();
        tap.targetGraphic = &face;
        auto& slot = top.AddComponent<AvatarSlot>();
        slot.avatarWindow = &w;
        slot.lockColor = pal::LockedTint;
        Image& picture = CreateImage(top, "Picture", engine::Color::White());
        picture.raycastTarget = false;
        RectOf(picture.GetNode()).Place({0.5f, 1}, {118, 118}, {0, -16}, {0.5f, 1});
        slot.mainImage = &picture;
        // Padlock, coin and price hang under one node, so unlocking an avatar means hiding a
        // single object.
        Node& lock = CreateUiNode(top.GetScene(), "Lock", &top);
        RectOf(lock).Stretch();
        Image& padlock = CreateImage(lock, "Padlock", pal::NightLapis.WithAlpha(0.85f), 18);
        padlock.raycastTarget = false;
        // The centre pivot puts the padlock's middle 98 below the slot's top, so it covers 80 to
        // 116 and lies over the lower part of the picture, which spans 16 to 134.
        RectOf(padlock.GetNode()).Place({0.5f, 1}, {36, 36}, {0, -98}, {0.5f, 0.5f});
        Text& lockSign =
            Line(padlock.GetNode(), "Sign", icons::Lock, 20, pal::Ivory, TextAnchor::MiddleCenter);
        RectOf(lockSign.GetNode()).Stretch();
        Image& coin = CreateImage(lock, "Coin", pal::Saffron, 11);
        coin.raycastTarget = false;
        RectOf(coin.GetNode()).Place({0.5f, 0}, {22, 22}, {34, 22}, {0.5f, 0});
        Text& price = Line(lock, "Price", "", pal::BodySize + 2, pal::Saffron, TextAnchor::MiddleCenter);
        price.bold = true;
        RectOf(price.GetNode()).Place({0.5f, 0}, {80, 34}, {-10, 16}, {0.5f, 0});
        slot.lockRoot = &lock;
        slot.coinText = &price;
        Text& name = Line(top, "Name", "", pal::BodySize - 2, pal::Ivory, TextAnchor::MiddleCenter);
        name.bestFit = true;
        name.minFontSize = 12;
        // The name covers 18 to 52 above the slot's bottom and the price 16 to 50, so the two
        // would overlap if both were shown with text.
        RectOf(name.GetNode()).Place({0.5f, 0}, {136, 34}, {0, 18}, {0.5f, 0});
        slot.nameText = &name;
        tap.onClick.AddListener([&slot] { slot.OnTap(); });
    });
    return w;
}

// Builds the rating card. The slider, its handle, the face and the submit button are handed to the
// window, which decides from the slider what to show; the listeners here just forward.
LikeWindow& BuildLikeWindow(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<LikeWindow>(root, "LikeWindow", {660, 400}, card);
    Label(*card, "Question", "نظرت درباره‌ی این آهنگ چیه؟", pal::BodySize + 6,
          pal::Ivory, TextAnchor::MiddleCenter, {0, 1}, {1, 1}, {40, -72}, {40, 24});
    Text& song = Label(*card, "Song", "", pal::BodySize, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
                       {1, 1}, {40, -104}, {40, 72});
    song.bestFit = true;
    song.minFontSize = 14;
    w.songTitle = &song.GetNode().AddComponent<FText>();
    Label(*card, "Hint", "دستگیره را به سمت دوست‌داشتن یا نپسندیدن ببر",
          pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleCenter, {0, 0}, {1, 0}, {40, 96}, {40, -126});
    Slider& slider = CreateSlider(*card, "LikeSlider", pal::NightLapis, pal::Turquoise, pal::Ivory);
    RectOf(slider.GetNode()).Place({0.5f, 0.5f}, {500, 12}, {0, -36});
    slider.handleRect->sizeDelta = {30, 30};
    static_cast<Image*>(slider.targetGraphic)->cornerRadius = 15;
    // The new value is dropped on purpose of the signature: OnChangeSliderValue takes no argument,
    // and the window has likeSlider to read it from.
    slider.onValueChanged.AddListener([&w](float) { w.OnChangeSliderValue(); });
    w.likeSlider = &slider;
    w.sliderHandler = slider.handleRect;
    // The ends of the scale: dislike on the left, like on the right.
    Text& dislike =
        Line(*card, "Dislike", icons::Minus, pal::BodySize, pal::IvoryMuted, TextAnchor::MiddleCenter);
    // The track is 500 wide, so its ends lie 250 from the centre, and the handle's radius of 15
    // can reach 265. The signs are 30 wide and centred at 280, so they start right where the
    // handle stops.
    RectOf(dislike.GetNode()).Place({0.5f, 0.5f}, {30, 30}, {-280, -36});
    Text& like = Line(*card, "Like", icons::Heart, pal::BodySize, pal::Pomegranate, TextAnchor::MiddleCenter);
    RectOf(like.GetNode()).Place({0.5f, 0.5f}, {30, 30}, {280, -36});

    Node& emoji = CreateUiNode(card->GetScene(), "Emoji", card);
    RectOf(emoji).Place({0.5f, 0.5f}, {96, 96}, {0, 40});
    auto& animator = emoji.AddComponent<engine::Animator>();
    animator.AddState("Idle", 1, PoseOf(1, 1)).loop = true;
    auto& face = emoji.AddComponent<EmojiFace>();
    // The face gets the same animator as the window does, so the state the window sets is the one
    // the drawing can follow.
    face.animator = &animator;
    face.raycastTarget = false;
    w.emojiPoint = &emoji;
    w.emojiAnimator = &animator;

    Button& submit = ActionButton(*card, "Submit", "ثبت نظر", Look::Primary, RightButton, ButtonSizeOf,
                                  [&w] { w.Done(); });
    w.submitButton = &submit.GetNode();
    ActionButton(*card, "Cancel", "بعدا", Look::Secondary, LeftButton, ButtonSizeOf, [&w] { w.Cancell(); });
    return w;
}

// Builds the card with the actions for one song. Its three wide buttons are 54 high and start
// every 64, from 104 to 232 below the top, which leaves 10 between them.
EditorInfoClipWindow& BuildEditorWindow(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<EditorInfoClipWindow>(root, "EditorInfoClipWindow", {560, 400}, card);
    Emblem(*card, icons::Ellipsis);
    Text& title = Label(*card, "Title", "", pal::BodySize + 4, pal::Ivory, TextAnchor::MiddleCenter, {0, 1},
                        {1, 1}, {40, -90}, {40, 44});
    title.bestFit = true;
    title.minFontSize = 16;
    w.titleText = &title.GetNode().AddComponent<FText>();
    // Captures by reference, so it may be used only while this function runs. The click handler is
    // taken by value and moved into the button, which then owns it.
    const auto wide = [&](const char* name, const std::string& raw, engine::Color face, engine::Color ink,
                          float y, std::function<void()> onClick) -> Button& {
        Button& b = CreateButton(*card, name, Shape(raw), face, ink, pal::ButtonSize - 2, 26);
        RectOf(b.GetNode()).Place({0.5f, 1}, {400, 54}, {0, y}, {0.5f, 1});
        b.onClick.AddListener(std::move(onClick));
        return b;
    };
    wide("Remove", std::string("حذف موسیقی  ") + icons::Trash, pal::Pomegranate, pal::Ivory, -104,
         [&w] { w.Remove(); });
    Button& choice = wide("EditorChoice", std::string("انتخاب به عنوان منتخب  ") + icons::Certificate,
                          pal::Saffron, pal::TextOnLight, -168, [&w] { w.EditorChoice(); });
    Button& rename = wide("ChangeTitle", std::string("تغییر نام  ") + icons::Pencil, pal::Turquoise,
                          pal::Ivory, -232, [&w] { w.ChangeTitle(); });
    // Removing is left out of this group, so the window can switch off choosing and renaming
    // together while the remove button stays.
    w._mObjects = {&choice.GetNode(), &rename.GetNode()};
    ActionButton(*card, "Close", "بستن", Look::Secondary, CenterButton, ButtonSizeOf, [&w] { w.Close(); });
    return w;
}

// Builds the upload card with its name field and payment buttons, plus the timer that limits free
// uploads. It needs the scene as well as the window root, because the timer must not live under
// the window.
UploadWindow& BuildUploadWindow(engine::Scene& scene, Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<UploadWindow>(root, "UploadWindow", {660, 430}, card);
    Emblem(*card, icons::Upload);
    Label(*card, "Title", "ارسال آهنگ برای همه", pal::BodySize + 6, pal::Ivory, TextAnchor::MiddleCenter,
          {0, 1}, {1, 1}, {40, -96}, {40, 44});
    Label(*card, "NameLabel", "نام آهنگ", pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight, {0, 1},
          {1, 1}, {80, -130}, {80, 104});
    InputField& name = CreateInputField(*card, "Name", Shape("یک نام برای آهنگت بنویس"), pal::BodySize + 2,
                                        pal::NightLapis, pal::Ivory);
    name.characterLimit = 60;
    RectOf(name.GetNode()).Place({0.5f, 1}, {500, 58}, {0, -136}, {0.5f, 1});
    w.inputName = &name;
    // Read once while building, so the price in the button's text is fixed from then on and does
    // not follow a later change.
    const int price = UploadWindow::CoinPrice();
    const auto pay = [&](const char* nodeName, const std::string& raw, engine::Color face, engine::Color ink,
                         float y, std::function<void()> onClick) -> Button& {
        Button& b = CreateButton(*card, nodeName, Shape(raw), face, ink, pal::ButtonSize - 2, 26);
        RectOf(b.GetNode()).Place({0.5f, 1}, {420, 52}, {0, y}, {0.5f, 1});
        b.onClick.AddListener(std::move(onClick));
        return b;
    };
    w.coinButton = &pay("PayWithCoins", "ارسال با " + std::to_string(price) + " سکه", pal::Saffron,
                        pal::TextOnLight, -212, [&w] { w.UploadWithCoin(); });
    // Takes exactly the same place as the coin button, 212 below the top, so the window must show
    // one or the other. The free video button lies 62 lower, clear of both.
    w.seenVideoBufferButton = &pay("UploadSeenVideo", "ارسال (ویدیو را دیده‌ای)",
                                   pal::Saffron, pal::TextOnLight, -212, [&w] { w.UploadSeenBuffer(); });
    w.videoButton = &pay("PayWithVideo", std::string("ارسال رایگان با دیدن ویدیو  ") + icons::VideoCamera,
                         pal::Turquoise, pal::Ivory, -274, [&w] { w.UploadWithVideo(); });
    ActionButton(*card, "Cancel", "انصراف", Look::Secondary, CenterButton, ButtonSizeOf,
                 [&w] { w.Cancel(); });

    // The wait before a video may pay again runs from the last upload, across restarts, on a node
    // that stays active while the window is closed.
    auto& timer = scene.CreateNode("UploadByVideoTimer").AddComponent<OnlineTimer>();
    // The key identifies the saved time between runs, so renaming it would cut a player off from
    // the wait already stored.
    timer.key = "uploadByVideo";
    // Gives 1800. The same number is used for the timer's first value below, so take it from this
    // field and do not write it twice.
    w.uploadTimer_value = 30 * 60;
    // A player who never uploaded may pay with a video at once.
    timer.firstTimerValue = w.uploadTimer_value;
    // The timer starts with 1800 already counted, equal to the full wait; a first value of 0 would
    // instead make a new player wait before the first free upload.
    w.uploadByVideoTimer = &timer;
    return w;
}

} // namespace

// The order matters: avatar window before profile window, and profile window before the row
// prefab. Call it once the main menu exists under ctx.pages, or the mini profile at the end will
// not be found and will not become tappable.
void BuildSharing(AppContext& ctx) {
    OnlinePage* online = nullptr;
    BuildOnlinePage(ctx, online);
    // Without a parent for windows the page remains, but it gets no row template and none of the
    // service hooks below are set.
    if (!online || !ctx.windows) return;
    AvatarWindow& avatars = BuildAvatarWindow(*ctx.windows);
    ProfileWindow& profile = BuildProfileWindow(*ctx.windows, *online, avatars);
    // Closes the circle between page and profile window; each needs the other, so one of the two
    // links has to be set after both exist.
    online->profileWindow = &profile;
    // The row template, inside the list's content: the list copies it and hides it.
    UI_AdaptorList& list = *online->clipsAdaptorList;
    // The prefab must be stored before the next line, which makes the sample from it. The content
    // is found by path, so the child names made by CreateScrollView matter here.
    list.samplePrefab = RowPrefab(&profile);
    list.sample = &ctx.scene.Instantiate(list.samplePrefab, list.GetNode().Find("Viewport/Content"));
    // The returned references are not needed for these three: rating and uploading are opened
    // below through static showDialog calls on the window types.
    BuildLikeWindow(*ctx.windows);
    BuildEditorWindow(*ctx.windows);
    BuildUploadWindow(ctx.scene, *ctx.windows);

    auto& menu = ctx.services.Get<MenuManager::Seams>();
    // The page pointer is copied into the hooks, so the page has to live as long as the menu and
    // recorder services may call them. This one arms autoRefresh, and stopOnlinePageAutoRefresh
    // below clears it.
    menu.refreshOnlinePageOnOpen = [online] { online->autoRefresh = true; };

    // The player of the note lane returns to the page, asks for a rating and shows the author.
    auto& player = ctx.services.Get<OrgRecordManager::Seams>();
    player.showOnlinePage = [] { MenuManager::StaticOpenPage("Online"); };
    player.stopOnlinePageAutoRefresh = [online] { online->autoRefresh = false; };
    player.showRating = [](RecordClip& clip, std::function<void()> done) {
        // The same callback is passed for both outcomes, so the player's flow goes on whether the
        // listener rates the song or puts it off.
        LikeWindow::showDialog(done, done, clip);
    };
    player.bindAvatar = [](UIPlayer& ui, const std::string& avatarJson) { BindAuthorAvatar(ui, avatarJson); };
    // The panel's upload entry publishes the take in hand.
    ctx.services.Get<OrgMenuManager::Seams>().showUploadDialog = [](std::function<void()> uploaded) {
        // Without a recorder there is no take to publish: no window opens, and the uploaded
        // callback is not called.
        if (OrgRecordManager* recorder = OrgRecordManager::P)
            UploadWindow::showDialog(recorder->currentClip, std::move(uploaded), {});
    };
    // The menu's profile: the mini profile opens the player's own.
    if (Node* mini = ctx.pages ? ctx.pages->Find("MainMenu/TopBar/MiniProfile") : nullptr) {
        auto* card = mini->GetComponent<Image>();
        Button& open = mini->AddComponent<Button>();
        // A plain picture may be set to ignore touches, so this is turned on for the new button to
        // receive taps. If the node has no Image, the button is still added, with a null target
        // graphic.
        if (card) card->raycastTarget = true;
        open.targetGraphic = card;
        open.onClick.AddListener([&profile] { profile.ShowMyProfile(); });
    }
}

} // namespace navaz
