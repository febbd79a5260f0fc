// The song pages as a player sees them, checked by their pixels: the online page with 200 rows
// scrolled to the middle, another player's profile window over it and the rating window. The
// pictures stay in the build folder (screenshots/sharing) for a look with the eye.
#include "SharingFixture.h"

#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "platform/Picture.h"
#include "screens/Palette.h"
#include "screens/UI_Avatar.h"
#include "sharing/LikeWindow.h"
#include "sharing/ProfileWindow.h"

namespace {

using platform::Picture;

struct Pictures : SharingApp {
    const std::filesystem::path out = NAVAZ_SCREENSHOT_DIR;

    void SetUp() override {
        // Two hundred uploads from one address in a minute: the test's own service lets them in.
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service");
        service->extraArgs = {"--uploads-per-hour", "0", "--published-bytes-per-day", "0"};
        ASSERT_TRUE(service->Start());
        client = std::make_unique<servicetest::AppClient>(service->Port(), service->Key());
        rana = MakeAccount("رعنا", "avatar_2");
        kian = MakeAccount("کیان", "avatar_4");
        static const char* first[] = {"بهار", "شب",   "باران", "دریا", "ماه",
                                      "نسیم", "کوچه", "یار",   "دل",   "سفر"};
        static const char* second[] = {"دلکش", "تهران", "شیراز", "آرام", "نو", "پاییزی", "ماهور"};
        for (int i = 1; i <= 200; ++i) {
            const std::string title =
                std::string(first[i % 10]) + " " + second[(i / 10) % 7] + " " + std::to_string(i);
            const int64_t id = Publish(i % 3 ? rana : kian, title, float(30 + (i * 37) % 400), 12);
            if (i % 4 == 0) Rate(i % 3 ? kian : rana, id, i % 8 ? "0.5" : "-0.25");
        }
        Launch();
        std::filesystem::create_directories(out);
    }

    // A copy: the next frame is drawn into the same picture.
    Picture Shot(const std::string& name) {
        app->Step(2);
        const Picture* frame = app->Render();
        EXPECT_TRUE(frame);
        EXPECT_TRUE(app->Screenshot(out / (name + ".png")));
        return frame ? *frame : Picture{};
    }

    static int Distance(Picture::Rgba p, engine::Color c) {
        return std::abs(p.r - int(c.r * 255)) + std::abs(p.g - int(c.g * 255)) +
               std::abs(p.b - int(c.b * 255));
    }
    // Pixels of `rect` (canvas, y up) near colour `c`.
    static int CountNear(const Picture& pic, const engine::Rect& rect, engine::Color c, int tolerance = 60) {
        int n = 0;
        for (int y = int(rect.y); y < int(rect.YMax()); ++y)
            for (int x = int(rect.x); x < int(rect.XMax()); ++x)
                if (x >= 0 && x < pic.width && y >= 0 && y < pic.height &&
                    Distance(pic.AtFromBottom(x, y), c) < tolerance)
                    ++n;
        return n;
    }
    static engine::Rect RectOfNode(engine::Node& n) { return engine::ui::RectOf(n).CanvasRect(); }
};

TEST_F(Pictures, TwoHundredRowsScrolledToTheMiddleAProfileAndTheRatingWindow) {
    OpenOnline();
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Page().rows.size(), 200u);
    auto* scroll = Page().clipsAdaptorList->GetNode().GetComponent<engine::ui::ScrollView>();
    scroll->SetNormalizedPosition({0, 0.5f});
    app->Step(10);
    const Picture list = Shot("online-200-middle");

    // The rows around the hundredth are on screen, each card in its place with its rank in
    // saffron, its title in ivory and its five stars.
    int shown = 0;
    for (int r = 90; r < 110; ++r) {
        navaz::UI_ClipRow* view = ViewOf(r);
        if (!view) continue;
        const engine::Rect card = RectOfNode(*view->GetNode().Find("Card"));
        if (card.y < 30 || card.YMax() > 620) continue; // under the viewport's edges
        ++shown;
        SCOPED_TRACE(r);
        EXPECT_EQ(view->onlineRankNumber->text, std::to_string(Page().rows[size_t(r)]->rank));
        EXPECT_GT(CountNear(list, RectOfNode(view->onlineRankNumber->GetNode()), navaz::palette::Saffron),
                  20);
        EXPECT_GT(CountNear(list, RectOfNode(view->onlineTitleText->GetNode()), navaz::palette::Ivory), 40);
        const engine::Rect stars = RectOfNode(*view->onlineFillStar->GetNode().Parent());
        EXPECT_GT(stars.width * stars.height - CountNear(list, stars, navaz::palette::PanelRaised, 40), 300)
            << "five stars drawn";
        // A calm spot of the card between the stars and the title.
        EXPECT_LT(Distance(list.AtFromBottom(int(card.x + 372), int(card.Center().y - 30)),
                           navaz::palette::PanelRaised),
                  24);
    }
    EXPECT_GE(shown, 5);
    // The scroll bar's handle stands at the middle of its track.
    engine::Node* bar = FindOrFail("Canvas/Pages/Online/List/Scrollbar");
    const engine::Rect track = RectOfNode(*bar);
    const engine::Rect middle{track.x, track.Center().y - 20, track.width, 40};
    const engine::Rect top{track.x, track.YMax() - 60, track.width, 50};
    EXPECT_GT(CountNear(list, middle, navaz::palette::Turquoise, 90), 20);
    EXPECT_EQ(CountNear(list, top, navaz::palette::Turquoise, 90), 0);

    // Another player's profile over the list: the page dims, the picture and the name show.
    navaz::UI_ClipRow* view = nullptr;
    for (int r = 90; r < 110 && !view; ++r)
        if (ViewOf(r) && Page().rows[size_t(r)]->onlineData["accountId"] == std::to_string(kian.id))
            view = ViewOf(r);
    ASSERT_TRUE(view);
    TapNode(view->onlineAvatar->GetNode());
    ASSERT_TRUE(Settle());
    const Picture profile = Shot("profile-window");
    navaz::ProfileWindow& w = *navaz::ProfileWindow::instance;
    const engine::Rect picture = RectOfNode(w.avatar->GetNode());
    EXPECT_GT(CountNear(profile, picture, navaz::palette::FromHex(0xB5566A), 80), 2000) << "kian's picture";
    EXPECT_GT(CountNear(profile, RectOfNode(w.nicknameText->GetNode()), navaz::palette::Ivory), 60);
    const Picture::Rgba before = list.AtFromBottom(10, 10), after = profile.AtFromBottom(10, 10);
    EXPECT_LT(after.r + after.g + after.b, (before.r + before.g + before.b) * 7 / 10)
        << "the page behind dims";
    EXPECT_FALSE(w.edit_box_root->ActiveSelf());
    w.CustomClose();
    app->Step(12);

    // The rating window with the handle moved towards "like": the face turns warm, the submit
    // button shows.
    navaz::RecordClip clip;
    clip.onlineClipId = clips.begin()->second;
    clip.name = clips.begin()->first;
    clip.nickname = "کیان";
    navaz::LikeWindow::showDialog({}, {}, clip);
    app->Step(12);
    navaz::LikeWindow& like = *navaz::LikeWindow::instance;
    const Picture unmoved = Shot("rating-window-unmoved");
    const engine::Rect submit = RectOfNode(*like.submitButton);
    EXPECT_LT(CountNear(unmoved, submit, navaz::palette::Saffron), 50) << "no submit before the slider moves";
    like.likeSlider->SetValue(0.85f);
    app->Step(30);
    const Picture moved = Shot("rating-window");
    EXPECT_GT(CountNear(moved, submit, navaz::palette::Saffron), 2000);
    const engine::Rect face = RectOfNode(*like.emojiPoint);
    const engine::Rect handle = like.sliderHandler->CanvasRect();
    EXPECT_NEAR(face.Center().x, handle.Center().x, 2) << "the face stands over the handle";
    const Picture::Rgba cheek =
        moved.AtFromBottom(int(face.Center().x), int(face.Center().y + face.height * 0.3f));
    EXPECT_GT(cheek.r, 180);
    EXPECT_LT(cheek.b, 120) << "warm: towards saffron";
    EXPECT_GT(like.emojiPoint->LocalScale().x, 0.8f) << "grown towards its full size";
}

} // namespace
