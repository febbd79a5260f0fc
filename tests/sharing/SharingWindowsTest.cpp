// The windows of song sharing in the headless app against a real service: profiles (another
// player's from a row, the player's own with its edit buttons), the nickname and the avatar sent
// to the service, an avatar bought with coins, the rating window once per song, the editors' song
// window and its refusal to others, and the upload dialog paid with coins or a video, with what
// comes back when the upload fails.
#include "SharingFixture.h"

#include "bridges/AdsBridge.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "persistence/AvatarData.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/Platform.h"
#include "platform/ads/StandInAdNetwork.h"
#include "recording/OrgRecordManager.h"
#include "rewards/BuyWindow.h"
#include "screens/InputTextWindow.h"
#include "screens/MenuManager.h"
#include "screens/UI_Avatar.h"
#include "screens/YesNoWindow.h"
#include "sharing/AvatarSlot.h"
#include "sharing/AvatarWindow.h"
#include "sharing/EditorInfoClipWindow.h"
#include "sharing/LikeWindow.h"
#include "sharing/ProfileWindow.h"
#include "sharing/UploadWindow.h"

namespace {

using navaz::GameManager;
using navaz::OnlinePage;

// Drives the windows of song sharing by taps, typed text and drags, and compares three things:
// what a window shows, what the app has saved, and what the service answers when asked directly.
// Windows holds the shared helpers, while EditorWindows and Upload build on it for an editor's
// account and for the upload dialog. An action that calls the service is followed by Settle or
// StepUntil before its result is read. To see a call fail, a test terminates the service process,
// and whatever follows in that test runs without it.
constexpr const char* profilePath = "Canvas/Windows/ProfileWindow/Card/";

struct Windows : SharingApp {
    void SetUp() override { OpenNewSongs(); }
    // A window that is still playing its closing counts as closed, and so does one that does not
    // exist. A test can therefore check right after a close without waiting for the node to become
    // inactive.
    static bool Open(const navaz::Window* w) { return w && w->GetNode().ActiveSelf() && !w->IsClosing(); }
    navaz::ProfileWindow& Profile() const { return *navaz::ProfileWindow::instance; }
    std::string ProfileAvatar() const { return Profile().avatar->avatarImage->sprite; }

    // What the service says of an account.
    nlohmann::json ServiceProfile(int64_t id) const {
        // Asked with rana's login and outside the app, so neither the app's cache nor its saved
        // values can colour the answer. An answer without a profile gives a null value.
        return Call({{"type", "GetProfile"}, {"accountId", std::to_string(id)}}, rana)
            .json.value("profile", nlohmann::json());
    }
    // The service's newest songs, by title.
    std::map<std::string, nlohmann::json> ServiceSongs(const std::string& method = "GetNewMusics") const {
        // Keyed by title: of two songs with the same title only the later one in the answer is
        // kept. Tests that look a song up here therefore give it a title of its own.
        std::map<std::string, nlohmann::json> songs;
        const auto reply = Call({{"type", method}, {"page", "1"}, {"perPage", "200"}}, rana);
        for (const auto& clip : reply.json["onlineData"]["clips"])
            songs[clip["title"].get<std::string>()] = clip;
        return songs;
    }

    // Replaces what the text window holds with `text`, typed.
    void TypeInto(const std::string& fieldPath, const std::string& text) {
        engine::Node* field = FindOrFail(fieldPath);
        ASSERT_TRUE(field);
        TapNode(*field);
        // The field may already hold a text, such as the present nickname. Each pass erases one
        // character, so up to forty are cleared; the frame between press and release lets the app
        // see every press on its own.
        for (int i = 0; i < 40; ++i) {
            app->Key(engine::KeyCode::Backspace, true);
            app->Step();
            app->Key(engine::KeyCode::Backspace, false);
        }
        app->TypeText(text);
        app->Step(2);
    }
    bool TextOkShown() const { return Find("Canvas/Windows/InputTextWindow/Card/OK")->ActiveSelf(); }

    // Plays the row's song for a few seconds and goes back to the page.
    void ListenAndLeave(const std::string& title) {
        // The row has to be on screen to have a view. A failed ASSERT in this helper returns from
        // the helper only, and the calling test goes on with its next line.
        navaz::UI_ClipRow* view = ViewOf(RowOf(title));
        ASSERT_TRUE(view);
        TapNode(*view->GetNode().Find("Card/Online/Play"));
        // The song may have to be downloaded first, so both the player page and the end of loading
        // are waited for.
        ASSERT_TRUE(
            StepUntil([&] { return Find("Canvas/Pages/GamePlayerPage")->ActiveSelf() && !Loading(); }));
        ASSERT_TRUE(Settle());
        // The rating window is expected only after a song has been listened to for a while. These
        // 240 steps are that while.
        app->Step(240);
        TapPath("Canvas/Pages/GamePlayerPage/Header/BackButton");
        app->Step(12);
    }
};

TEST_F(Windows, AnotherPlayersProfileComesFromARowAndOnlyTheOwnOffersItsEditButtons) {
    const int row = RowOf("ترانه \u0643وچ\u0643");
    TapNode(ViewOf(row)->onlineAvatar->GetNode());
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Open(&Profile()));
    EXPECT_TRUE(ViewOf(row)->selectEffect->ActiveSelf());
    EXPECT_TRUE(Profile().root->ActiveSelf());
    EXPECT_EQ(Profile().account_id, kian.id);
    EXPECT_EQ(Profile().nicknameText->text(), "کیان");
    EXPECT_EQ(ProfileAvatar(), "icons/avatars/avatar_4.png");
    EXPECT_FALSE(Profile().edit_box_root->ActiveSelf());
    EXPECT_EQ(Profile().songButtonText->text(), "موسیقی ها");
    Keep("profile-other");

    // Again within 300 seconds: from the cache.
    TapPath(std::string(profilePath) + "Close");
    app->Step(10);
    // Taken after the first visit has fetched the profile, so an unchanged count means that the
    // second visit sent nothing.
    const int requests = Requests("/api.php");
    TapNode(ViewOf(row)->onlineAvatar->GetNode());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests("/api.php"), requests);
    EXPECT_EQ(Profile().nicknameText->text(), "کیان");
    TapPath(std::string(profilePath) + "Close");
    app->Step(10);

    // The player's own: always asked for, with its edit buttons.
    Profile().ShowMyProfile();
    ASSERT_TRUE(Settle());
    Profile().CustomClose();
    app->Step(10);
    Profile().ShowMyProfile();
    ASSERT_TRUE(Settle());
    // The own profile was shown twice in a row and each showing sent one request, hence 2 more.
    // Another player's profile, shown twice above, needed only one.
    EXPECT_EQ(Requests("/api.php"), requests + 2);
    EXPECT_EQ(Profile().account_id, navaz::OrgNetworkManager::accountId());
    EXPECT_TRUE(Profile().edit_box_root->ActiveSelf());
    EXPECT_EQ(Profile().songButtonText->text(), "موسیقی های من");
    Keep("profile-own");
    Profile().CustomClose();
    app->Step(10);

    // These GameManager calls set the value when given an argument and read it when given none.
    // Level 1 is one short of the level 2 that the toast asks for, so the window must stay closed.
    GameManager::level(1);
    Profile().ShowMyProfile();
    app->Step(2);
    EXPECT_TRUE(ToastShown("صفحه کاربری در سطح 2 باز میشه"));
    EXPECT_FALSE(Open(&Profile()));
}

TEST_F(Windows, TheNicknameNeedsTwoLettersAndIsKeptOnlyWhenTheServiceHasIt) {
    Profile().ShowMyProfile();
    ASSERT_TRUE(Settle());
    TapPath(std::string(profilePath) + "Root/EditBox/EditNickname");
    app->Step(10);
    TypeInto("Canvas/Windows/InputTextWindow/Card/Input", "ن");
    EXPECT_FALSE(TextOkShown()) << "one letter cannot be confirmed";
    // Typed straight into the field, because TypeInto would first erase the letter already there.
    // The two letters together make the nickname checked below.
    app->TypeText("ی");
    app->Step(2);
    EXPECT_TRUE(TextOkShown());
    TapPath("Canvas/Windows/InputTextWindow/Card/OK");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("نام کاربری شما ارسال شد"));
    // The new name has to arrive in three places: the app's saved value, the open window and the
    // service's own record.
    EXPECT_EQ(GameManager::nickName(), "نی");
    EXPECT_EQ(Profile().nicknameText->text(), "نی");
    EXPECT_EQ(ServiceProfile(navaz::OrgNetworkManager::accountId()).value("nickname", ""), "نی");

    // From here on nothing can be sent. The third name is long enough to be confirmed, so only the
    // failed call can keep it from being saved.
    service->Terminate();
    TapPath(std::string(profilePath) + "Root/EditBox/EditNickname");
    app->Step(10);
    TypeInto("Canvas/Windows/InputTextWindow/Card/Input", "ماه");
    TapPath("Canvas/Windows/InputTextWindow/Card/OK");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("برای ثبت نام کاربری نیاز به اینتر نت میباشد"));
    // Both the saved name and the shown one are still those of the successful change, which means
    // the app does not store a name before the service has accepted it.
    EXPECT_EQ(GameManager::nickName(), "نی");
    EXPECT_EQ(Profile().nicknameText->text(), "نی");
}

TEST_F(Windows, ALockedAvatarIsBoughtThenSentAndStaysBoughtWhenSendingFails) {
    Profile().ShowMyProfile();
    ASSERT_TRUE(Settle());
    TapPath(std::string(profilePath) + "Root/EditBox/EditAvatar");
    app->Step(12);
    navaz::AvatarWindow& avatars = *navaz::AvatarWindow::instance;
    ASSERT_TRUE(Open(&avatars));
    std::vector<navaz::AvatarSlot*> slots;
    // The container can hold nodes that are not slots, and slots already destroyed but still
    // listed as children. The name "#" and IsDestroyed filter both out.
    for (int i = 0; i < avatars.container->ChildCount(); ++i)
        if (engine::Node* n = avatars.container->GetChild(i); n->Name() == "#" && !n->IsDestroyed())
            slots.push_back(n->GetComponent<navaz::AvatarSlot>());
    // An ASSERT, because slots[3] and the range starting at the fourth entry are used below and
    // need all six.
    ASSERT_EQ(slots.size(), 6u);
    // Unlocked ones first, then the locked ones from the cheapest.
    std::vector<std::string> order;
    for (navaz::AvatarSlot* s : slots)
        order.push_back(s->item->key);
    // Compares the three locked avatars only. The order among the unlocked ones is left open.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()),
              (std::vector<std::string>{"avatar_4", "avatar_5", "avatar_6"}));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i]->lockRoot->ActiveSelf(), i >= 3) << order[i];
        EXPECT_EQ(slots[i]->coinText->text, std::to_string(slots[i]->item->priceStars));
    }
    Keep("avatars");

    // The avatar costs 50, so 60 coins leave the 10 expected after the purchase. slots[3] is
    // avatar_4, the first locked one and the cheapest.
    GameManager::coins(60);
    TapNode(slots[3]->GetNode());
    app->Step(10);
    ASSERT_TRUE(Open(navaz::BuyWindow::instance)) << "the price is asked first";
    TapPath("Canvas/Windows/BuyWindow/Card/Buy");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(GameManager::coins(), 10);
    EXPECT_TRUE(slots[3]->item->IsUnlock());
    EXPECT_TRUE(ToastShown("آواتار با موفقیت ثبت شد"));
    EXPECT_EQ(GameManager::avatar().data, "avatar_4");
    EXPECT_FALSE(Open(&avatars));
    EXPECT_EQ(ProfileAvatar(), "icons/avatars/avatar_4.png");
    // The service's avatar field is searched for the key instead of being compared whole, since
    // the key may be only a part of the stored text.
    EXPECT_NE(ServiceProfile(navaz::OrgNetworkManager::accountId()).value("avatar", "").find("avatar_4"),
              std::string::npos);

    service->Terminate();
    GameManager::coins(200);
    TapPath(std::string(profilePath) + "Root/EditBox/EditAvatar");
    app->Step(12);
    // The slot is looked up again by its key, because opening the window anew may have replaced
    // the slots collected earlier.
    navaz::AvatarSlot* dear = nullptr;
    for (int i = 0; i < avatars.container->ChildCount(); ++i)
        if (auto* s = avatars.container->GetChild(i)->GetComponent<navaz::AvatarSlot>();
            s && !s->GetNode().IsDestroyed() && s->item->key == "avatar_5")
            dear = s;
    ASSERT_TRUE(dear);
    TapNode(dear->GetNode());
    app->Step(10);
    TapPath("Canvas/Windows/BuyWindow/Card/Buy");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("برای ثبت تصویر کاربری نیاز به اینتر نت میباشد"));
    // avatar_5 costs 100 of the 200 coins. The price is not given back when sending fails, because
    // the avatar itself stays unlocked; a failed upload, by contrast, returns its coins.
    EXPECT_EQ(GameManager::coins(), 100);
    EXPECT_TRUE(dear->item->IsUnlock()) << "bought is bought";
    EXPECT_EQ(GameManager::avatar().data, "avatar_4") << "the old avatar stays";
    EXPECT_TRUE(Open(&avatars));
    // Chosen again, it is not paid again.
    TapNode(dear->GetNode());
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Open(navaz::BuyWindow::instance));
    EXPECT_EQ(GameManager::coins(), 100);
}

TEST_F(Windows, APlayersSongListLeadsBackToTheirProfile) {
    TapNode(ViewOf(RowOf("ترانه \u0643وچ\u0643"))->onlineAvatar->GetNode());
    ASSERT_TRUE(Settle());
    TapPath(std::string(profilePath) + "Root/Songs");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Open(&Profile()));
    EXPECT_EQ(Page().type, "ProfileMusics");
    EXPECT_EQ(Title(), "موسیقی های کیان");
    EXPECT_EQ(Names().size(), 3u);
    // One press of the back key: the profile comes back, and stays.
    app->Back();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Open(&Profile()));
    EXPECT_EQ(Profile().nicknameText->text(), "کیان");
    // Back has left the list altogether: the page is hidden and its type is cleared, so the
    // profile does not lie over an open list.
    EXPECT_FALSE(Find("Canvas/Pages/Online")->ActiveSelf());
    EXPECT_EQ(Page().type, "");
    // Closed, it leaves the player on the menu rather than on an empty screen.
    TapPath(std::string(profilePath) + "Close");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Find("Canvas/Pages/MainMenu")->ActiveSelf());
}

TEST_F(Windows, ASongIsRatedOnceAndTheRatingWindowComesBackOnlyAfterACancel) {
    const std::string title = "\u064Aاد ا\u064Aام";
    const int64_t id = clips[title];
    navaz::LikeWindow& like = *navaz::LikeWindow::instance;
    ListenAndLeave(title);
    ASSERT_TRUE(Open(&like));
    EXPECT_FALSE(like.submitButton->ActiveSelf()) << "the slider must be moved first";
    TapPath("Canvas/Windows/LikeWindow/Card/Cancel");
    ASSERT_TRUE(Settle());
    // A cancel saves nothing under this song's key, and for that reason the window may ask again
    // after the next listening.
    EXPECT_FALSE(navaz::SaveSystem::HasHey(navaz::SaveKeys::RateClip(id)));

    ListenAndLeave(title);
    ASSERT_TRUE(Open(&like));
    // The handle dragged past the slider's right end: the player likes it.
    const engine::Rect handle = like.sliderHandler->CanvasRect();
    app->Down(0, handle.Center());
    app->Step();
    // The pointer travels 40 units a frame to x = 1280, beyond the slider's end, and is let go
    // there. The value has to stop at 1 and not follow the pointer further.
    for (float x = handle.Center().x; x < 1280; x += 40) {
        app->Move(0, {x, handle.Center().y});
        app->Step();
    }
    app->Up(0, {1279, handle.Center().y});
    app->Step(20);
    EXPECT_TRUE(like.submitButton->ActiveSelf());
    EXPECT_FLOAT_EQ(like.likeSlider->Value(), 1);
    Keep("rating");
    GameManager::xp(0); // far from the next level: the grant shows whole
    TapPath("Canvas/Windows/LikeWindow/Card/Submit");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("نظر شما ارسال شد"));
    // The fallback of -9 lies outside the range of ratings, -1 to 1, so a missing entry cannot
    // pass for a saved one.
    EXPECT_FLOAT_EQ(navaz::SaveSystem::GetFloat(navaz::SaveKeys::RateClip(id), -9), 1);
    EXPECT_EQ(GameManager::xp(), navaz::ValueResources::instance->rateClipEarnXp);
    EXPECT_TRUE(Find("Canvas/Pages/Online")->ActiveSelf());
    // The service is asked again until the rating shows there. It sends both numbers as text, and
    // a single rating of 1 gives a count of "1" and an average of "1".
    ASSERT_TRUE(StepUntil([&] { return ServiceSongs()[title].value("rates", "") == "1"; }));
    EXPECT_EQ(ServiceSongs()[title].value("avgRate", ""), "1");

    ListenAndLeave(title);
    EXPECT_FALSE(Open(&like)) << "rated once";
}

// Needs no app and no service, so it is a plain TEST without the fixture. The expected values
// follow slider * 2 - 1, held within -1 and 1: 0.75 gives 0.5, while 1.4 would give 1.8 and is
// held at 1.
TEST(Rating, TheSliderMapsOntoDislikeToLike) {
    struct Case {
        float slider, rating;
    } cases[] = {{0, -1}, {0.5f, 0}, {1, 1}, {0.75f, 0.5f}, {-0.3f, -1}, {1.4f, 1}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(navaz::LikeWindow::RatingOf(c.slider), c.rating) << c.slider;
}

struct EditorWindows : Windows {
    // Replaces the SetUp of Windows, as the app has to be launched twice. The first launch gives
    // it the account whose id MakeEditor needs, and the second logs in with the new rights.
    void SetUp() override {
        StartService();
        Seed();
        Launch();
        // The app's own account is made an editor; the next login learns it.
        ASSERT_TRUE(MakeEditor(navaz::OrgNetworkManager::accountId()));
        Launch();
        ASSERT_TRUE(navaz::OrgNetworkManager::m());
        OpenOnline();
        TapCategory("NewMusics");
        ASSERT_TRUE(Settle());
    }
    void Edit(const std::string& title) {
        navaz::UI_ClipRow* view = ViewOf(RowOf(title));
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->onlineRemoveClipButton->ActiveSelf()) << "an editor may edit any song";
        TapNode(*view->onlineRemoveClipButton);
        app->Step(12);
    }
    // Expects the question to be open already. The window holds its text in the shaped form used
    // for drawing, so the plain question goes through Shaped before the two are compared.
    void Confirm(const std::string& question) {
        ASSERT_TRUE(Open(navaz::YesNoWindow::instance));
        EXPECT_EQ(navaz::YesNoWindow::instance->text->text, Shaped(question));
        TapPath("Canvas/Windows/YesNoWindow/Card/Yes");
        ASSERT_TRUE(Settle());
    }
};

TEST_F(EditorWindows, AnEditorChoosesRenamesAndRemovesAnySong) {
    const std::string title = "ترانه \u0643وچ\u0643";
    Edit(title);
    navaz::EditorInfoClipWindow& w = *navaz::EditorInfoClipWindow::instance;
    ASSERT_TRUE(Open(&w));
    // These are the window's controls for editors. The test of an ordinary player below expects
    // every one of them to be hidden.
    for (engine::Node* n : w._mObjects)
        EXPECT_TRUE(n->ActiveSelf());
    Keep("song-window-editor");

    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/EditorChoice");
    app->Step(12);
    Confirm("آیا مطمئن به منتخب شدن  '" + title + "' هستید ؟");
    EXPECT_TRUE(ToastShown("موسیقی " + title + " منتخب شد."));
    EXPECT_TRUE(Open(&w)) << "the window stays";
    EXPECT_TRUE(ServiceSongs("GetEditorChoiceSongs").count(title));

    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/ChangeTitle");
    app->Step(12);
    // The same words with the Persian kaf in place of the Arabic one. They look alike but are
    // different strings, so the service's list can tell the new title from the old.
    TypeInto("Canvas/Windows/InputTextWindow/Card/Input", "ترانه کوچک");
    TapPath("Canvas/Windows/InputTextWindow/Card/OK");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("نام موسیقی " + title + ".تغییر یافت."));
    EXPECT_TRUE(ServiceSongs().count("ترانه کوچک"));
    EXPECT_EQ(Names()[size_t(RowOf(title))], title)
        << "the row shows the old title until the list is fetched";

    const std::vector<std::string> before = Names();
    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/Remove");
    app->Step(12);
    // The question and the toast still use the old title, because they take it from the row and
    // the row was not fetched again. The service knows the song by its new title, which is the one
    // looked up at the end.
    Confirm("آیا مطمئن به حذف موسیقی '" + title + "' هستید ؟");
    EXPECT_TRUE(ToastShown("موسیقی " + title + " حذف شد."));
    EXPECT_FALSE(Open(&w));
    std::vector<std::string> expected = before;
    // Takes exactly one entry out of the earlier list, so the comparison also notices a row that
    // moved or a second one that vanished.
    expected.erase(expected.begin() +
                   std::distance(before.begin(), std::find(before.begin(), before.end(), title)));
    EXPECT_EQ(Names(), expected) << "out of the list at once, the others in place";
    EXPECT_FALSE(ServiceSongs().count("ترانه کوچک"));

    // A title of blanks (the service names such a song itself; one kept from an older service):
    // "no name" in the question, the stored text in the toast.
    nlohmann::json blank = Page().rows[size_t(RowOf("شب\u200cهای تهران"))]->onlineData;
    // Only the title of the copied row is changed. The copy keeps the song's id, so the removal
    // below reaches a song that the service really has.
    blank["title"] = "  ";
    Page().OnRefreshData({{"clips", nlohmann::json::array({blank})}});
    app->Step(12);
    Edit("  ");
    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/Remove");
    app->Step(12);
    Confirm("آیا مطمئن به حذف موسیقی 'بدون نام' هستید ؟");
    // The stored title is two blanks, with one space of the sentence on either side, which makes
    // four spaces in a row.
    EXPECT_TRUE(ToastShown("موسیقی    حذف شد."));
}

TEST_F(Windows, APlayerRemovesTheirOwnSongButTheServiceRefusesAnotherPlayersToThem) {
    // The app's own song, and another player's that the list offers no edit for.
    Account me;
    me.id = navaz::OrgNetworkManager::accountId();
    me.token = navaz::OrgNetworkManager::loginToken();
    Publish(me, "آهنگ خودم", 70);
    // The list's answer kept moments ago is forgotten, as ten seconds would.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cache"))
        if (entry.path().filename().string().rfind("cache_", 0) == 0) std::filesystem::remove(entry.path());
    // The page already shows NewMusics, so the test moves to another list and back to have it
    // fetched anew with the song just published.
    TapCategory("BestMusicsOfWeek");
    ASSERT_TRUE(Settle());
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    // The newest song comes first. The checks and taps on ViewOf(0) below rely on the player's own
    // song being there.
    ASSERT_EQ(Names().front(), "آهنگ خودم");
    const int other = RowOf("بهار دلکش");
    EXPECT_FALSE(ViewOf(other)->onlineRemoveClipButton->ActiveSelf());
    ASSERT_TRUE(ViewOf(0)->onlineRemoveClipButton->ActiveSelf());

    // Refused: the row stays, the call's toast says so, the window stays open.
    navaz::EditorInfoClipWindow& w = *navaz::EditorInfoClipWindow::instance;
    // Opened directly, since this row offers no edit button. That way the request is really sent
    // and the refusal comes from the service, not from a hidden button.
    navaz::EditorInfoClipWindow::showDialog(Page().rows[size_t(other)]);
    app->Step(12);
    for (engine::Node* n : w._mObjects)
        EXPECT_FALSE(n->ActiveSelf()) << "not an editor";
    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/Remove");
    app->Step(12);
    TapPath("Canvas/Windows/YesNoWindow/Card/Yes");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("مشکلی پیش آمد."));
    EXPECT_EQ(Names()[size_t(other)], "بهار دلکش");
    EXPECT_TRUE(ServiceSongs().count("بهار دلکش"));
    EXPECT_TRUE(Open(&w));
    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/Close");
    app->Step(12);

    TapNode(*ViewOf(0)->onlineRemoveClipButton);
    app->Step(12);
    TapPath("Canvas/Windows/EditorInfoClipWindow/Card/Remove");
    app->Step(12);
    TapPath("Canvas/Windows/YesNoWindow/Card/Yes");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ToastShown("موسیقی آهنگ خودم حذف شد."));
    EXPECT_FALSE(ServiceSongs().count("آهنگ خودم"));
}

struct Upload : Windows {
    // Set by the first callback handed to showDialog, which is expected to run only when an upload
    // has succeeded.
    bool uploaded = false;
    navaz::UploadWindow& Dialog() const { return *navaz::UploadWindow::instance; }
    platform::StandInAdNetwork& Ads() const {
        // Works only while the app runs with the StandInAdNetwork, whose Skip lets a test end a
        // video early.
        return *dynamic_cast<platform::StandInAdNetwork*>(app->GetPlatform().ads.get());
    }
    void ShowDialog(const std::string& name) {
        const std::string bytes = Song("", 42);
        // The song goes through its stored bytes and back, so the dialog gets a clip as if read
        // from a file. Its title is empty, and the name comes from what is typed into the dialog.
        const navaz::RecordClip clip =
            navaz::RecordClip::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        navaz::UploadWindow::showDialog(clip, [this] { uploaded = true; }, {});
        app->Step(12);
        TypeInto("Canvas/Windows/UploadWindow/Card/Name", name);
    }
    bool Shown(const char* button) const {
        return Find(std::string("Canvas/Windows/UploadWindow/Card/") + button)->ActiveSelf();
    }
    // The saved mark of a video watched to its end whose upload has not succeeded yet. Without an
    // entry it reads as false.
    bool Credit() const { return navaz::SaveSystem::GetBool(navaz::SaveKeys::bufferSeenUploadVideo, false); }
};

TEST_F(Upload, CoinsPayForAnUploadAndAFailedOneGivesThemBack) {
    GameManager::coins(120);
    // Read from the window instead of written as a number, so the sums below hold for any price up
    // to the 120 coins given.
    const int price = navaz::UploadWindow::CoinPrice();
    ShowDialog("ترانه تازه");
    EXPECT_TRUE(Shown("PayWithCoins"));
    EXPECT_FALSE(Shown("UploadSeenVideo"));
    Keep("upload");
    GameManager::xp(0); // far from the next level: the grant shows whole
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithCoins");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(GameManager::coins(), 120 - price);
    EXPECT_TRUE(ToastShown("آهنگ شما با موفقیت ارسال شد."));
    EXPECT_EQ(Message(), Shaped("منتظر نظر دیگر کاربران باشید"));
    EXPECT_EQ(GameManager::xp(), navaz::ValueResources::instance->uploadEarnXp);
    const auto songs = ServiceSongs();
    ASSERT_TRUE(songs.count("ترانه تازه"));
    EXPECT_EQ(songs.at("ترانه تازه").value("accountId", ""),
              std::to_string(navaz::OrgNetworkManager::accountId()));
    TapPath("Canvas/Windows/MessageWindow/Card/OK");
    app->Step(12);

    // Too few coins: the dialog says so and stays.
    GameManager::coins(price - 1);
    // The first upload left this true. Without the reset, the later check that nothing was
    // uploaded would fail.
    uploaded = false;
    ShowDialog("دومی");
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithCoins");
    app->Step(3);
    EXPECT_TRUE(ToastShown("سکه های شما برای ارسال کافی نیست"));
    EXPECT_TRUE(Open(&Dialog()));
    EXPECT_EQ(GameManager::coins(), price - 1);

    // The service is gone: the coins taken come back.
    service->Terminate();
    // The dialog refused for lack of coins is still open with its name, so the button can be
    // pressed again. Seven coins above the price make the upload affordable, and finding exactly
    // that sum again shows that the whole price came back.
    GameManager::coins(price + 7);
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithCoins");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(GameManager::coins(), price + 7);
    EXPECT_EQ(Message(), Shaped("برای ارسال باید اینترنت دستگاه خود را فعال نمایید."));
    EXPECT_FALSE(Open(&Dialog()));
}

TEST_F(Upload, ThePanelsUploadPublishesTheTakeInHand) {
    // A take of 38 seconds in the recorder's hand, on the instrument screen.
    const std::string bytes = Song("", 38, 30);
    // Puts the take straight into the recorder. The upload button on its panel then has to pass on
    // this clip by itself, without the test calling showDialog.
    navaz::OrgRecordManager::P->SetClip(
        navaz::RecordClip::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    navaz::MenuManager::p->GoToOffline();
    ASSERT_TRUE(Settle());
    GameManager::coins(300);
    TapPath("Canvas/Pages/Game/Hud/RecorderCard/UploadButton");
    app->Step(12);
    ASSERT_TRUE(Open(&Dialog()));
    TypeInto("Canvas/Windows/UploadWindow/Card/Name", "نخستین ضبط");
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithCoins");
    ASSERT_TRUE(Settle());
    const auto songs = ServiceSongs();
    ASSERT_TRUE(songs.count("نخستین ضبط"));
    // The length is the 38 seconds of the take, which shows that the clip in the recorder was
    // published and not some other one.
    EXPECT_FLOAT_EQ(songs.at("نخستین ضبط").value("length", 0.f), 38);
    EXPECT_FALSE(Open(&Dialog()));
    EXPECT_TRUE(Find("Canvas/Pages/Game")->ActiveSelf()) << "back on the instrument";
    EXPECT_EQ(navaz::OrgRecordManager::P->status, navaz::OrgRecordManager::Status::Stop);
}

TEST_F(Upload, AVideoWatchedToTheEndPaysAndStillPaysAfterAFailure) {
    // A video has to be loaded before it can be offered, so the dialog is opened only once one is
    // ready.
    ASSERT_TRUE(StepUntil([] { return navaz::AdsBridge::IsReady("MainVideo"); }));
    // With no coins the video is the only way to pay. The later check for 0 also shows that a
    // failed upload does not turn the video into coins.
    GameManager::coins(0);
    ShowDialog("با ویدیو");
    ASSERT_TRUE(Shown("PayWithVideo")) << "never uploaded: a video may pay at once";

    // Skipped: no upload.
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithVideo");
    app->Step(20);
    Ads().Skip();
    app->Step(20);
    EXPECT_EQ(Message(), Shaped("برای ارسال رایگان باید ویدیو رو تا آخر ببینی"));
    EXPECT_FALSE(Credit());
    TapPath("Canvas/Windows/MessageWindow/Card/OK");
    app->Step(12);

    // Watched with the service gone: the upload fails, the video still counts, no coins given.
    service->Terminate();
    // The skipped video is used up, so the next one has to be ready before the button is pressed
    // again.
    ASSERT_TRUE(StepUntil([] { return navaz::AdsBridge::IsReady("MainVideo"); }));
    TapPath("Canvas/Windows/UploadWindow/Card/PayWithVideo");
    // The higher limit leaves time for the video to run to its end and for the upload after it to
    // fail.
    ASSERT_TRUE(StepUntil([&] { return !Message().empty(); }, 30));
    EXPECT_EQ(Message(), Shaped("برای ارسال باید اینترنت دستگاه خود را فعال نمایید."));
    EXPECT_TRUE(Credit());
    EXPECT_EQ(GameManager::coins(), 0);
    TapPath("Canvas/Windows/MessageWindow/Card/OK");
    app->Step(12);
    ShowDialog("با ویدیو");
    // The saved mark changes what a new dialog offers: the button for a video already seen takes
    // the place of both ways to pay, so the player is not charged a second time.
    EXPECT_TRUE(Shown("UploadSeenVideo"));
    EXPECT_FALSE(Shown("PayWithCoins"));
    EXPECT_FALSE(Shown("PayWithVideo"));
}

} // namespace
