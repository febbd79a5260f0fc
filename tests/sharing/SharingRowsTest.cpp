// A tap on a row as the player makes it, against a real service: a published song is downloaded
// once into the song cache and played on the note lane (and opens in training mode), then played
// from the cache; what the service serves for a removed song, a dead service and a name from the
// service that is no plain file name; a song on the device plays as it is.
#include "SharingFixture.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "online/ApiAnswer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "recording/OrgRecordManager.h"
#include "rewards/BuyWindow.h"
#include "sharing/LikeWindow.h"

namespace {

using navaz::OnlinePage;
using navaz::OrgRecordManager;

struct Rows : SharingApp {
    void SetUp() override { OpenNewSongs(); }
    std::filesystem::path CacheFileOf(const std::string& title) const {
        const OnlinePage::Row& row = Page().rows[size_t(RowOf(title))];
        return dir / "cache" / ("tmp_" + row->onlineData["filename"].get<std::string>());
    }
    void TapPlay(int row) {
        navaz::UI_ClipRow* view = ViewOf(row);
        ASSERT_TRUE(view) << "row " << row << " on screen";
        engine::Node* play = view->GetNode().Find(row < 0 ? "" : "Card/Online/Play");
        if (!play || !play->ActiveInHierarchy()) play = view->GetNode().Find("Card/Offline/Play");
        ASSERT_TRUE(play);
        TapNode(*play);
    }
    bool OnPlayerPage() const { return Find("Canvas/Pages/GamePlayerPage")->ActiveSelf(); }
    OrgRecordManager& Player() const { return *OrgRecordManager::P; }
};

TEST_F(Rows, APublishedSongIsDownloadedOnceThenPlaysFromTheCacheOnTheLaneAndInTraining) {
    const int row = RowOf("بهار دلکش");
    const std::filesystem::path cached = CacheFileOf("بهار دلکش");
    ASSERT_FALSE(std::filesystem::exists(cached));
    TapPlay(row);
    ASSERT_TRUE(StepUntil([&] { return OnPlayerPage() && !Loading(); }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(std::filesystem::exists(cached));
    EXPECT_EQ(Requests("/files/"), 1);
    EXPECT_TRUE(ViewOf(row)->selectEffect->ActiveSelf()) << "the row tapped is the one highlighted";
    // The song on the lane, as the row described it.
    const navaz::RecordClip& clip = Player().currentClip;
    EXPECT_TRUE(clip.asOnlineClip);
    EXPECT_EQ(clip.onlineClipId, clips["بهار دلکش"]);
    EXPECT_EQ(clip.accountId, rana.id);
    EXPECT_EQ(navaz::RecordClip::TextOf(clip.name), "بهار دلکش");
    EXPECT_EQ(clip.nickname, "رعنا");
    EXPECT_EQ(clip.rates, 2);
    EXPECT_FLOAT_EQ(clip.avgRate, 0.75f);
    EXPECT_EQ(Player().status, OrgRecordManager::Status::Playing);
    EXPECT_FALSE(Player().training);
    EXPECT_EQ(Player()._notes_objects.size(), clip.notes.size());
    auto* avatar = Find("Canvas/Pages/GamePlayerPage/Header/OnlineMusicPanel/Avatar/Picture");
    ASSERT_TRUE(avatar) << "the author's picture on the player page";
    EXPECT_EQ(avatar->GetComponent<engine::ui::Image>()->sprite, "icons/avatars/avatar_2.png");

    // Training mode, bought with coins.
    navaz::GameManager::coins(500);
    TapPath("Canvas/Pages/GamePlayerPage/Header/TrainingButton");
    app->Step(20);
    TapPath("Canvas/Windows/BuyWindow/Card/Buy");
    app->Step(5);
    EXPECT_TRUE(Player().training);
    EXPECT_LT(navaz::GameManager::coins(), 500);
    Keep("player-training");

    // Back on the page after a few seconds: the rating window asks (it has its own tests).
    app->Step(240);
    TapPath("Canvas/Pages/GamePlayerPage/Header/BackButton");
    app->Step(12);
    ASSERT_TRUE(navaz::LikeWindow::instance->GetNode().ActiveSelf());
    TapPath("Canvas/Windows/LikeWindow/Card/Cancel");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Find("Canvas/Pages/Online")->ActiveSelf());
    EXPECT_EQ(Names()[size_t(row)], "بهار دلکش") << "the list stayed as it was";

    TapPlay(row);
    ASSERT_TRUE(StepUntil([&] { return OnPlayerPage() && !Loading(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests("/files/"), 1) << "the second time from the cache";
    EXPECT_EQ(Player().currentClip.onlineClipId, clips["بهار دلکش"]);
    EXPECT_FALSE(Player().training) << "a song from the page starts out of training";
}

TEST_F(Rows, ARemovedSongsErrorPageIsNotPlayableAndNotCached) {
    // Its author removes it after the list was fetched: the service answers 404 for its file.
    const int row = RowOf("شب\u200cهای تهران");
    ASSERT_EQ(
        Call({{"type", "RemoveSong"}, {"clipId", std::to_string(clips["شب\u200cهای تهران"])}}, rana).status,
        200);
    TapPlay(row);
    ASSERT_TRUE(StepUntil([&] { return ToastShown(navaz::UI_ClipRow::notPlayableToast); }));
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf("شب\u200cهای تهران")));
    EXPECT_FALSE(OnPlayerPage());
    EXPECT_EQ(Message(), "");
}

TEST_F(Rows, ACacheFileThatIsNoSongSaysSoAndStays) {
    const int row = RowOf("بهار دلکش");
    const std::filesystem::path cached = CacheFileOf("بهار دلکش");
    std::filesystem::create_directories(cached.parent_path());
    std::ofstream(cached) << "{\"status\":\"error\"}";
    TapPlay(row);
    app->Step(5);
    EXPECT_TRUE(ToastShown(navaz::UI_ClipRow::notPlayableToast));
    EXPECT_EQ(Requests("/files/"), 0);
    EXPECT_TRUE(std::filesystem::exists(cached));
    EXPECT_FALSE(OnPlayerPage());
}

TEST_F(Rows, ADeadServiceOrANameThatIsNoPlainFileNameFailsTheDownload) {
    // A row whose file name would leave the cache folder.
    nlohmann::json clip = Page().rows[0]->onlineData;
    clip["filename"] = "../data/gs.sv";
    Page().OnRefreshData({{"clips", nlohmann::json::array({clip})}});
    app->Step(2);
    const int last = int(Page().rows.size()) - 1; // the seventh row, still in view
    const auto before = std::filesystem::last_write_time(dir / "data" / "gs.sv");
    TapPlay(last);
    ASSERT_TRUE(StepUntil([&] { return !Message().empty(); }));
    EXPECT_EQ(Message(), Shaped(OnlinePage::noInternetMessage));
    EXPECT_EQ(Requests("/files/"), 0);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "data" / "gs.sv"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "cache" / "tmp_..")) << "nothing named after it";
    TapPath("Canvas/Windows/MessageWindow/Card/OK");
    app->Step(10);

    service->Terminate();
    TapPlay(0);
    ASSERT_TRUE(StepUntil([&] { return !Message().empty() && !Loading(); }));
    EXPECT_EQ(Message(), Shaped(OnlinePage::noInternetMessage));
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf(Names()[0])));
    EXPECT_FALSE(OnPlayerPage());
}

TEST_F(Rows, ASongOnTheDevicePlaysAsItIs) {
    const std::filesystem::path songs = dir / "data" / "localSongs";
    std::filesystem::create_directories(songs);
    std::ofstream(songs / "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD", std::ios::binary) << Song("تمرین شب", 20, 30);
    TapCategory("ProfileMusics");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Names(), std::vector<std::string>{"device:تمرین شب"});
    navaz::UI_ClipRow* view = ViewOf(0);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->offline->ActiveSelf());
    EXPECT_FALSE(view->online->ActiveSelf());
    EXPECT_EQ(view->offlineDateText->text, Shaped("همین آلان"));
    EXPECT_EQ(view->offlineClipLengthText->text, "0': 20\"");
    TapPlay(0);
    ASSERT_TRUE(StepUntil([&] { return OnPlayerPage() && !Loading(); }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Player().currentClip.asOnlineClip);
    EXPECT_EQ(navaz::RecordClip::TextOf(Player().currentClip.name), "تمرین شب");
    EXPECT_EQ(Requests("/files/"), 0);
}

} // namespace
