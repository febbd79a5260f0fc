// The challenge run end to end: the search, the life, the download, the scoring of pressed keys
// on the lane's clock, the result at the service, and the ways out.
#include <cstdlib>
#include <filesystem>

#include "ChallengeRig.h"
#include "challenge/ChallengeTexts.h"
#include "challenge/DoveraziveRir_FindingWindow.h"
#include "challenge/TimingCalibration.h"
#include "challenge/UIDoveraziveRir_ButtonSlot.h"
#include "engine/Animator.h"
#include "engine/ui/Image.h"
#include "instrument/DesktopKeyRows.h"
#include "online/ApiAnswer.h"
#include "persistence/SaveSystem.h"
#include "platform/Picture.h"
#include "recording/RecordNote.h"
#include "screens/YesNoWindow.h"

namespace challengetest {
namespace {

namespace texts = navaz::challenge_texts;
using Status = OrgRecordManager::Status;

// Pictures a look at the screens wants are kept with NAVAZ_KEEP_SCREENSHOTS=DIR.
void Keep(navaz::HeadlessApp& app, const std::string& name) {
    if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS")) {
        std::filesystem::create_directories(keep);
        app.Screenshot(std::filesystem::path(keep) / name);
    }
}

// Share of saffron pixels in a rectangle of the picture (top-left origin).
double SaffronShare(const platform::Picture& p, int x0, int y0, int x1, int y1) {
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const auto c = p.At(x, y);
            if (c.r > 170 && c.g > 120 && c.g < 190 && c.b < 90) ++hits;
        }
    return all ? double(hits) / all : 0;
}

struct ChallengeRun : ChallengeRig {
    engine::Node* Page(const std::string& name) { return app->GetScene().Find("Canvas/Pages/" + name); }
};

// One press per rung of the ladder, early and late, at offsets half a millisecond inside or
// outside each boundary; then a note pressed twice, a miss right after a "nice", a note hit
// 0.2 s after a press on no note and one hit 0.35 s after, and notes nobody plays.
TEST_F(ChallengeRun, PressesScoreByTheMillisecondLadderAndTheRunReportsItsResultOnce) {
    struct Rung {
        float offset; // late positive
        int points;
        const char* title; // nullptr: none
    };
    const std::vector<Rung> ladder = {
        {-0.0995f, 5, "nice"},  {+0.0995f, 5, "nice"},  {-0.1005f, 4, "good"},  {+0.1395f, 4, "good"},
        {-0.1405f, 3, "good"},  {-0.1795f, 3, "good"},  {-0.1805f, 2, nullptr}, {-0.2195f, 2, nullptr},
        {-0.2205f, 1, nullptr}, {-0.2695f, 1, nullptr}, {-0.2705f, 0, "bad"},
    };
    const int keys[] = {10, 12, 14};
    std::vector<std::pair<int, float>> notes;
    for (size_t i = 0; i < ladder.size(); ++i)
        notes.push_back({keys[i % 3], 0.5f + 0.5f * i - ladder[i].offset});
    notes.push_back({10, 6.0f});  // pressed, then pressed again
    notes.push_back({12, 6.3f});  // 0.2 s after a press on no note
    notes.push_back({14, 7.15f}); // 0.35 s after one
    for (int k : {16, 17, 18, 19, 21, 22, 23})
        notes.push_back({k, 7.6f}); // nobody plays these
    StartService();
    Publish(Song(notes, 8.2f), "سه‌گاه تمرینی");
    Launch();
    StartRun();
    EXPECT_EQ(Manager().best_set_score, 28) << "21 notes: 5 x 21 x 0.8 / 3";
    EXPECT_EQ(Manager().best_max_score, 105);
    EXPECT_EQ(navaz::GameManager::life(), 2) << "the run spent a life";

    auto& hud = Hud();
    auto titleShown = [&](const char* title) {
        return Shown(std::string(title) == "nice"   ? hud.Title_state_nice
                     : std::string(title) == "good" ? hud.Title_state_good
                                                    : hud.Title_state_bad);
    };
    for (size_t i = 0; i < ladder.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "offset " << ladder[i].offset);
        const size_t before = scored.size();
        PressAt(keys[i % 3], 0.5f + 0.5f * i);
        ASSERT_EQ(scored.size(), before + 1);
        EXPECT_NEAR(scored.back().offset, ladder[i].offset, 0.0002f);
        EXPECT_EQ(scored.back().points, ladder[i].points);
        if (ladder[i].title) {
            EXPECT_TRUE(titleShown(ladder[i].title));
        }
        if (ladder[i].points > 0) {
            EXPECT_EQ(hud.lastScoreText->text, "+" + std::to_string(ladder[i].points));
        }
    }
    EXPECT_EQ(Manager().current_total_score, 30);

    // A second press on a note already scored does nothing; a press on no note right after a
    // "nice" keeps "nice" on screen, since titles change at most every 0.3 s.
    PressAt(10, 6.0f);
    ASSERT_EQ(scored.size(), ladder.size() + 1);
    EXPECT_EQ(scored.back().points, 5);
    PressAt(10, 6.05f);
    EXPECT_EQ(scored.size(), ladder.size() + 1) << "the note was used";
    PressAt(25, 6.1f);
    EXPECT_TRUE(titleShown("nice"));
    EXPECT_FALSE(titleShown("bad"));

    // 0.2 s after that press the right key uses its note up without points; 0.35 s after
    // another such press it scores again.
    PressAt(12, 6.3f);
    EXPECT_EQ(scored.size(), ladder.size() + 1);
    EXPECT_EQ(Manager().current_total_score, 35);
    PressAt(25, 6.8f);
    PressAt(14, 7.15f);
    ASSERT_EQ(scored.size(), ladder.size() + 2);
    EXPECT_EQ(scored.back().points, 5);
    EXPECT_EQ(Manager().current_total_score, 40);

    // The notes nobody played show "bad" as they pass.
    StepToTime(7.85f);
    EXPECT_TRUE(titleShown("bad"));
    EXPECT_NEAR(hud.progressBar->LocalScale().x, 7.85f / 8.2f, 0.01f);

    FinishRun();
    EXPECT_EQ(Manager().current_stars, 1) << "40 points at 28 a star";
    EXPECT_EQ(Manager().doveraziveRir_main_animator->CurrentState(), "Finish");
    EXPECT_TRUE(loseSounding) << "fewer than 2 stars: the losing sound";
    EXPECT_FALSE(winSounding);
    EXPECT_EQ(hud.resultTitle->text, engine::ui::UiContext::Shape(texts::lostTitle));
    EXPECT_EQ(hud.starsText->text, "+1");

    // At the service: one finished game, its stars, and the fraction towards the next star.
    std::vector<Game> games = Games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].stars, 1);
    EXPECT_NEAR(games[0].weight, 0.4286, 1e-6) << "12 of 28 points, to four decimals";
    EXPECT_EQ(navaz::GameManager::score(), 1) << "the service's answer";
    EXPECT_EQ(navaz::UIDoveraziveRir_ButtonSlot::collectStar_view, 1);

    // The back key on the result goes back to the menu, which counts the star in.
    app->Back();
    Settle(30);
    EXPECT_FALSE(Shown(Manager().doveraziveRir_in_game_root));
    EXPECT_TRUE(Shown(Page("MainMenu")));
}

// 30 notes as 15 two-note chords, every one on time: 150 points, three stars and 30 points
// towards a fourth, reported as 0.75. The same result sent again counts once at the service.
TEST_F(ChallengeRun, APerfectRunWinsThreeStarsAndTheServiceCountsItOnce) {
    std::vector<std::pair<int, float>> notes;
    for (int i = 0; i < 15; ++i) {
        notes.push_back({10 + (i % 4) * 2, 0.5f + 0.35f * i});
        notes.push_back({19 + (i % 3), 0.5f + 0.35f * i});
    }
    StartService();
    const std::string clipId = Publish(Song(notes, 5.8f), "دستگاه ماهور");
    Launch();
    StartRun();
    EXPECT_EQ(Manager().best_set_score, 40);
    for (int i = 0; i < 15; ++i) {
        Chord({10 + (i % 4) * 2, 19 + (i % 3)}, 0.5f + 0.35f * i);
        if (i == 7) {
            app->Step(8);
            const platform::Picture* p = app->Render();
            ASSERT_NE(p, nullptr);
            EXPECT_GT(SaffronShare(*p, 440, 170, 840, 260), 0.02) << "\"nice\" over the lane";
            Keep(*app, "challenge-run.png");
        }
    }
    EXPECT_EQ(Manager().current_total_score, 150);
    EXPECT_EQ(Manager().current_stars, 3);
    for (engine::Animator* star : Hud().starsAnim)
        EXPECT_TRUE(star->GetBool("fill"));
    EXPECT_FLOAT_EQ(Hud().fillScoreImg->fillAmount, 0.75f);

    FinishRun();
    EXPECT_TRUE(winSounding) << "three stars: the winning sound";
    EXPECT_FALSE(loseSounding);
    std::vector<Game> games = Games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].stars, 3);
    EXPECT_DOUBLE_EQ(games[0].weight, 0.75);
    EXPECT_EQ(navaz::GameManager::score(), 3);
    app->Step(20);
    const platform::Picture* p = app->Render();
    ASSERT_NE(p, nullptr);
    // The three stars of the result, filled: saffron across the row.
    EXPECT_GT(SaffronShare(*p, 522, 225, 758, 289), 0.1);
    Keep(*app, "challenge-result.png");
    EXPECT_EQ(Hud().resultScore->text,
              engine::ui::UiContext::Shape(texts::FillIn(texts::challengeScore, "3")));

    // A second stop of the player and a second report of this run send nothing.
    const size_t requests = service->RequestLines().size();
    Player().OnStop.Invoke();
    Manager().StartRoutine(Manager().FinishResult(std::stoll(clipId), 0.75, 3));
    Settle();
    EXPECT_EQ(service->RequestLines().size(), requests);
    EXPECT_EQ(navaz::GameManager::score(), 3);
    // The same result sent again by hand is refused, and the score stays.
    bool refused = false;
    nlohmann::ordered_json again = {
        {"type", "GameFinishResult"}, {"clipId", std::stoll(clipId)}, {"scoreWeight", 0.75}, {"stars", 3}};
    auto call = Manager().StartRoutine(navaz::OrgNetworkManager::IECallApi(
        std::move(again), [](const nlohmann::json& answer) { navaz::ApiAnswer::Int(answer, "score"); },
        [&](const std::string&) { refused = true; }, true, true, false, -1));
    ASSERT_TRUE(StepUntil([&] { return !call.IsRunning(); }));
    EXPECT_TRUE(refused);
    ASSERT_EQ(Games().size(), 1u);
    const std::string me = std::to_string(navaz::OrgNetworkManager::accountId());
    EXPECT_EQ(client->Call({{"type", "GetProfile"}, {"accountId", me}}, author).json["profile"]["score"], 3);

    // Back on the menu the player page is as it was: its own controls, no training.
    TapButton("Pages/GamePlayerPage/DoveraziveRir_InGame/Main/Finish/Card/BackButton");
    Settle(40);
    EXPECT_FALSE(Shown(Manager().doveraziveRir_in_game_root));
    EXPECT_TRUE(Manager().normalModeAnimator->GetBool("show"));
    EXPECT_FALSE(Player().training);
    EXPECT_FALSE(Manager().Busy());

    // A second run hides the page's own controls again (the page opened afresh).
    Manager().StartChallenge();
    ASSERT_TRUE(StepUntil([&] { return Player().status == Status::Playing; }));
    EXPECT_FALSE(Manager().normalModeAnimator->GetBool("show"));
    EXPECT_EQ(Manager().normalModeAnimator->CurrentState(), "Hidden");
    EXPECT_EQ(Manager().current_total_score, 0) << "a new run starts from nothing";
    for (engine::Animator* star : Hud().starsAnim)
        EXPECT_FALSE(star->GetBool("fill"));
}

// The searching window stays at least 2 s; cancelled within them the search costs nothing.
TEST_F(ChallengeRun, CancellingTheSearchCostsNoLife) {
    StartService();
    Publish(Song({{10, 0.5f},
                  {11, 1},
                  {12, 1.5f},
                  {13, 2},
                  {14, 2.5f},
                  {15, 3},
                  {16, 3.5f},
                  {17, 4},
                  {18, 4.5f},
                  {19, 5}},
                 5.5f),
            "بی‌کلام");
    Launch();
    ASSERT_EQ(navaz::GameManager::life(), 3);
    Manager().StartChallenge();
    auto* window = Manager().DoveraziveRir_FindingWindow;
    Settle(30); // the service has answered by now: its song is found
    app->Step(10);
    Keep(*app, "challenge-search.png");
    EXPECT_TRUE(window->GetNode().ActiveSelf());
    EXPECT_EQ(Manager().pageAnimator->CurrentState(), "Searching") << "under 2 s: still searching";
    TapButton("Windows/DoveraziveRir_FindingWindow/Card/CancelButton");
    Settle(30);
    EXPECT_FALSE(window->GetNode().ActiveSelf());
    EXPECT_FALSE(Manager().activeFlag);
    EXPECT_FALSE(Manager().Busy());
    EXPECT_EQ(navaz::GameManager::life(), 3);
    EXPECT_FALSE(Shown(Page("GamePlayerPage")));
}

// An exit during the run: the question, then the menu, no result, and the life stays spent.
TEST_F(ChallengeRun, LeavingARunSendsNoResult) {
    StartService();
    std::vector<std::pair<int, float>> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back({10 + i % 6, 0.5f + 0.4f * i});
    Publish(Song(notes, 5.5f), "آهنگ نیمه‌کاره");
    Launch();
    Manager().StartChallenge();
    const double start = app->GetWorld().GetTime().time;
    ASSERT_TRUE(StepUntil([&] { return Manager().activeFlag; }));
    found = std::chrono::steady_clock::now();
    EXPECT_GE(app->GetWorld().GetTime().time - start, 2.0 - 1e-6) << "the searching window shows 2 s";
    app->Step(20);
    Keep(*app, "challenge-found.png");
    ASSERT_TRUE(StepUntil([&] { return Player().status == Status::Playing; }));
    PressAt(10, 0.5f);
    PressAt(11, 0.9f);
    ASSERT_EQ(scored.size(), 2u);
    const size_t requests = service->RequestLines().size();

    TapButton("Pages/GamePlayerPage/DoveraziveRir_InGame/Bar/ExitButton");
    app->Step(12);
    ASSERT_TRUE(navaz::YesNoWindow::instance->GetNode().ActiveSelf());
    EXPECT_EQ(navaz::YesNoWindow::instance->text->text, engine::ui::UiContext::Shape(texts::askCancel));
    TapButton("Windows/YesNoWindow/Card/Yes");
    Settle(40);
    EXPECT_FALSE(Manager().activeFlag);
    EXPECT_EQ(Player().status, Status::Stop);
    EXPECT_FALSE(Shown(Manager().doveraziveRir_in_game_root));
    EXPECT_FALSE(Shown(Page("GamePlayerPage")));
    // Past the song's end and the service's fair time: still nothing sent.
    std::this_thread::sleep_until(found + std::chrono::seconds(4));
    Settle(200);
    EXPECT_EQ(service->RequestLines().size(), requests);
    std::vector<Game> games = Games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].stars, -1) << "the game stays open";
    EXPECT_EQ(navaz::GameManager::life(), 2) << "the life stays spent";
    EXPECT_EQ(navaz::GameManager::score(), 0);
}

// A song that cannot be downloaded after the life was spent (its author removed it, or the
// service went away): the life comes back, the internet message shows, and the menu opens.
TEST_F(ChallengeRun, ASongThatNeverComesGivesTheLifeBack) {
    for (bool serviceGone : {false, true}) {
        SCOPED_TRACE(serviceGone ? "the service went away" : "the author removed the song");
        StartService();
        std::vector<std::pair<int, float>> notes;
        for (int i = 0; i < 10; ++i)
            notes.push_back({10 + i % 4, 0.5f + 0.4f * i});
        const std::string clipId = Publish(Song(notes, 4.5f), "رفته");
        Launch();
        Manager().StartChallenge();
        ASSERT_TRUE(StepUntil([&] { return Manager().activeFlag; }));
        EXPECT_EQ(navaz::GameManager::life(), 2);
        if (serviceGone)
            service->Kill();
        else
            ASSERT_EQ(client->Call({{"type", "RemoveSong"}, {"clipId", clipId}}, author).status, 200);
        ASSERT_TRUE(StepUntil([&] { return !Manager().Busy(); }));
        Settle(40);
        EXPECT_EQ(navaz::GameManager::life(), 3);
        EXPECT_TRUE(MessageShown(texts::noInternet));
        EXPECT_FALSE(Manager().activeFlag);
        EXPECT_NE(Player().status, Status::Playing);
        EXPECT_FALSE(Shown(Manager().doveraziveRir_in_game_root));
        EXPECT_TRUE(Manager().normalModeAnimator->GetBool("show"));
        app.reset();
        service.reset();
        navaz::SaveSystem::Reset();
        std::filesystem::remove_all(dir / "data");
        std::filesystem::remove_all(dir / "cache");
        std::filesystem::remove_all(dir / "service");
    }
}

// No network at all: the message, and no life spent.
TEST_F(ChallengeRun, WithoutTheNetworkNoSongIsFoundAndNoLifeSpent) {
    Launch("http://127.0.0.1:" + std::to_string(servicetest::FreeLoopbackPort()) + "/",
           "test-key-0123456789");
    Manager().StartChallenge();
    ASSERT_TRUE(StepUntil([&] { return !Manager().Busy(); }));
    Settle(20);
    EXPECT_TRUE(MessageShown(texts::noInternet));
    EXPECT_FALSE(Manager().DoveraziveRir_FindingWindow->GetNode().ActiveSelf());
    EXPECT_EQ(navaz::GameManager::life(), 3);
    EXPECT_FALSE(Shown(Page("GamePlayerPage")));
}

// A calibration of +40 ms: the presses of a player whose path lags 40 ms score as on time,
// the computer keyboard's among them.
TEST_F(ChallengeRun, ACalibrationTakesTheLagOffEveryPress) {
    struct Press {
        float late;
        int points; // with +40 ms
    };
    const std::vector<Press> presses = {
        {0.0405f, 5}, {0.1395f, 5}, {0.1405f, 4}, {0.1805f, 3}, {-0.0605f, 4}};
    std::vector<std::pair<int, float>> notes;
    for (size_t i = 0; i < presses.size(); ++i)
        notes.push_back({10 + 2 * static_cast<int>(i), 0.5f + 0.5f * i - presses[i].late});
    // The computer keyboard's "z" plays the C at the left of the view; pressed 40 ms late.
    notes.push_back({7, 3.5f - 0.04f});
    for (int i = 0; i < 5; ++i)
        notes.push_back({20 + i, 4.0f});
    StartService();
    Publish(Song(notes, 4.5f), "با تأخیر");
    Launch();
    navaz::TimingCalibration::SetMilliseconds(40);
    StartRun();
    for (size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "late " << presses[i].late);
        PressAt(10 + 2 * static_cast<int>(i), 0.5f + 0.5f * i);
        ASSERT_EQ(scored.size(), i + 1);
        EXPECT_NEAR(scored.back().offset, presses[i].late - 0.040f, 0.0002f);
        EXPECT_EQ(scored.back().points, presses[i].points);
    }
    auto* org = navaz::OrgManager::instance;
    ASSERT_EQ(navaz::DesktopKeyRows::BaseKeyId(*org, *org->cameraKeyboard), 13) << "C3, midiNumber 7";
    StepToTime(3.5f - navaz::HeadlessApp::FrameSeconds);
    app->Key(static_cast<engine::KeyCode>('z'), true);
    app->Step();
    app->Key(static_cast<engine::KeyCode>('z'), false);
    app->Step();
    ASSERT_EQ(scored.size(), presses.size() + 1);
    EXPECT_EQ(scored.back().points, 5);
    EXPECT_NEAR(scored.back().offset, 0, 0.0002f);
}

} // namespace
} // namespace challengetest
