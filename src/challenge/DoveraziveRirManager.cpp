/*
 * Runs one challenge from the search for a song to the return to the main menu. StartChallenge
 * launches IEFind, which fetches a clip, spends a life, opens the game page and awaits IEPlay to
 * load the song. The recorder's events then drive the scoring, and OnStop shows and reports the
 * result; IELeave leads back to the menu. `busy` bars a second start until the search fails, is
 * cancelled or IELeave runs, and `activeFlag` makes the handlers ignore songs played outside a
 * challenge.
 */
#include "challenge/DoveraziveRirManager.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "bridges/AdsBridge.h"
#include "challenge/ChallengeTexts.h"
#include "challenge/DoveraziveRir_FindingWindow.h"
#include "challenge/TimingCalibration.h"
#include "challenge/UIDoveraziveRir_ButtonSlot.h"
#include "challenge/UIInGameDoveraziveRir.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/SoundFxManager.h"
#include "online/ApiAnswer.h"
#include "online/DownloadFile.h"
#include "online/OrgNetworkManager.h"
#include "persistence/Avatar.h"
#include "persistence/GameManager.h"
#include "platform/Log.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordNote.h"
#include "rewards/UICollectResource.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/YesNoWindow.h"

namespace navaz {

namespace texts = challenge_texts;
using nlohmann::json;

namespace {

std::string Shape(std::string_view raw) {
    return engine::ui::UiContext::Shape(raw);
}

// An animator left unset in the scene costs only its animation; the run goes on. PlayState works
// the same way.
void Trigger(engine::Animator* a, const char* name) {
    if (a) a->SetTrigger(name);
}

void PlayState(engine::Animator* a, const char* state) {
    if (a) a->Play(state);
}

// The members of the service's clip object that the run reads, read once before a life is spent:
// an object that lacks one is no song found.
void CheckClip(const json& clip) {
    if (!clip.is_object()) throw ApiAnswer::MemberError("the clip is not an object");
    // An id of zero or less is refused, since the result is later reported under it.
    if (ApiAnswer::Int64(clip, "clipId") <= 0) throw ApiAnswer::MemberError("member \"clipId\" is not an id");
    if (ApiAnswer::Text(clip, "filename").empty())
        throw ApiAnswer::MemberError("member \"filename\" is empty");
    // From here on the values are dropped: the calls matter only because a bad member throws.
    ApiAnswer::Int64(clip, "accountId");
    ApiAnswer::Text(clip, "title");
    ApiAnswer::Text(clip, "nickname");
    ApiAnswer::Text(clip, "avatar");
    ApiAnswer::Float(clip, "avgRate");
    ApiAnswer::Int(clip, "rates");
}

} // namespace

void DoveraziveRirManager::OnCreate() {
    Instance = this;
}

void DoveraziveRirManager::OnDestroy() {
    // The listeners hold `this`, so they must be gone before the component is; otherwise the
    // recorder would call into a destroyed object.
    if (OrgRecordManager* recorder = OrgRecordManager::P) {
        recorder->OnPlay.RemoveListener(listenPlay);
        recorder->OnStop.RemoveListener(listenStop);
        recorder->OnAccuracyPressAction.RemoveListener(listenPress);
        recorder->OnExitNoteAction.RemoveListener(listenExit);
        recorder->OnPreEnterNote.RemoveListener(listenPreEnter);
    }
    // The test keeps a manager that has already taken over as Instance from being cleared by the
    // old one's end.
    if (Instance == this) Instance = nullptr;
}

void DoveraziveRirManager::Start() {
    OrgRecordManager* recorder = OrgRecordManager::P;
    if (!recorder) {
        GetWorld().Log(engine::LogLevel::Error, "challenge: no song player in this scene");
        return;
    }
    listenPlay = recorder->OnPlay.AddListener([this](navaz::RecordClip& clip) { OnPlay(clip); });
    listenStop = recorder->OnStop.AddListener([this] { OnStop(); });
    listenPress = recorder->OnAccuracyPressAction.AddListener(
        [this](RecordNote* marker, float distance) { OnPressRecordNoteAction(marker, distance); });
    listenExit =
        recorder->OnExitNoteAction.AddListener([this](RecordNote& marker) { OnExitNoteAction(marker); });
    listenPreEnter = recorder->OnPreEnterNote.AddListener([](RecordNote&) {});
}

// The back key on the run asks, as the exit button does; on the result it goes back.
void DoveraziveRirManager::LateUpdate() {
    if (!doveraziveRir_in_game_root || !doveraziveRir_in_game_root->ActiveInHierarchy()) return;
    if (!GetInput().BackKeyDown() || MenuManager::IsOpenWindow() || AdsBridge::IsShowingVideo()) return;
    // Claimed only after the tests above, so a press meant for an open window or a video is not
    // taken by this page.
    if (!MenuManager::ClaimBackKey(GetTime().frameCount)) return;
    // While a search is running and no run is active, neither branch applies and the press has no
    // effect.
    if (activeFlag)
        CancelAndExit();
    else if (!finding.IsRunning())
        EndBack();
}

// ---------------------------------------------------------------------------------------------
// The search

void DoveraziveRirManager::StartChallenge() {
    // A second tap before the window covers the button starts no second search.
    if (busy) return;
    busy = true;
    cancell = false;
    lifeSpent = false;
    if (DoveraziveRir_FindingWindow) {
        if (DoveraziveRir_FindingWindow->cancelButton)
            DoveraziveRir_FindingWindow->cancelButton->interactable = true;
        DoveraziveRir_FindingWindow->Show();
    }
    finding = StartRoutine(IEFind());
}

void DoveraziveRirManager::CancelSearching() {
    // Only a request: IEFind reads the flag once the service has answered and before it spends the
    // life, so a cancelled search costs nothing.
    cancell = true;
    if (DoveraziveRir_FindingWindow && DoveraziveRir_FindingWindow->cancelButton)
        DoveraziveRir_FindingWindow->cancelButton->interactable = false;
}

engine::Routine DoveraziveRirManager::IEFind() {
    const double start = GetTime().time;
    // Lives in the coroutine's frame, so the callback can fill it by reference while this routine
    // waits. It stays empty if the callback returns early or CheckClip throws, because the copy
    // comes last.
    std::optional<json> song;
    nlohmann::ordered_json startGame = {{"type", "StartGame"}};
    co_await OrgNetworkManager::IECallApi(
        std::move(startGame),
        [&song](const json& answer) {
            const json& clips = ApiAnswer::Array(ApiAnswer::Object(answer, "onlineData"), "clips");
            if (clips.empty()) return;
            CheckClip(clips[0]);
            song = clips[0];
        },
        {}, true, true, true, -1);

    auto* window = DoveraziveRir_FindingWindow;
    if (!song) {
        MessageWindow::showDialog(texts::noInternet);
        if (LoadingSystem::p) LoadingSystem::p->Close();
        if (window) window->Close();
        // This path does not go through IELeave, so it must clear the flag itself or no further
        // challenge could start.
        busy = false;
        co_return;
    }

    // The window shows for two seconds at least, so a quick answer does not flash it.
    while (GetTime().time - start < 2 && !cancell)
        co_await engine::NextFrame{};
    // The last moment to cancel has passed: the button goes dead before the life is spent.
    if (window && window->cancelButton) window->cancelButton->interactable = false;
    if (cancell) {
        if (LoadingSystem::p) LoadingSystem::p->Close();
        if (window) window->Close();
        busy = false;
        co_return;
    }

    NormalMode(false);
    // Raised before the song is set up, because OnPlay ignores a clip while it is down and the
    // score limits would stay those of the previous run.
    activeFlag = true;
    // A new number for each run lets FinishResult tell a first report from a repeated one.
    ++run;
    PlayState(pageAnimator, "Found");
    if (UIInGameDoveraziveRir && UIInGameDoveraziveRir->musicTitle)
        UIInGameDoveraziveRir->musicTitle->text = Shape(ApiAnswer::Text(*song, "title"));
    if (window) window->SetData(*song);
    const int before = GameManager::life();
    GameManager::life(before - 1);
    // Read back rather than assumed: 3 lives becoming 2 sets the flag, while a count that did not
    // drop leaves it false, and IELeave then gives nothing back.
    lifeSpent = GameManager::life() < before;
    if (window) window->OnOpen(); // the lives counter shows the one just spent

    co_await engine::WaitForSeconds(4.5f);

    if (window) window->Close();
    MenuManager::StaticOpenPage("GamePlayerPage");
    // Opening the page enables its animators afresh, which takes their parameters back to the
    // scene's: the page's own controls are hidden again now that it shows.
    NormalMode(false);
    if (doveraziveRir_in_game_root) doveraziveRir_in_game_root->SetActive(true);

    co_await IEPlay(*song);
    // Looked up again after the waits, in which the scene's recorder may have gone.
    OrgRecordManager* recorder = OrgRecordManager::P;
    if (songState != SongState::Ready || !recorder) {
        // Started as a routine of its own, so that stopping `finding` in EndBack cannot cut the
        // leave short.
        StartRoutine(IELeave(true));
        co_return;
    }

    // IEPlay left the recorder playing. It is halted and its clock set back by the pre-roll, so
    // the intro runs over a still lane; the status goes back to Playing only after the score
    // display is reset.
    recorder->status = OrgRecordManager::Status::Stop;
    recorder->SetTime(-OrgRecordManager::PreRoll);
    recorder->TrainingMode(true); // the page context is null: this only sets the flag
    PlayState(doveraziveRir_main_animator, "Intro");
    co_await engine::WaitForSeconds(3);

    PlayState(lineAnimator, "Show");
    if (UIInGameDoveraziveRir) {
        if (UIInGameDoveraziveRir->lastScoreText) UIInGameDoveraziveRir->lastScoreText->text = "+0";
        if (UIInGameDoveraziveRir->fillScoreImg) UIInGameDoveraziveRir->fillScoreImg->fillAmount = 0;
    }
    recorder->status = OrgRecordManager::Status::Playing;
}

// Downloads and reads the song, then sets it up on the lane without starting it; `songState`
// says how far it came.
engine::Routine DoveraziveRirManager::IEPlay(json song) {
    // Each state is set before the step that may fail, so an early return leaves the right reason
    // behind. IELeave reads it to choose whether to show a message. The song is taken by value, so
    // it lasts through the waits.
    songState = SongState::NotDownloaded;
    OrgRecordManager* recorder = OrgRecordManager::P;
    auto data = std::make_shared<DownloadFile>();
    co_await OrgNetworkManager::IFileDownloader(ApiAnswer::Text(song, "filename"), data);
    auto* log = Services().Find<platform::Log>();
    if (!data->bytes || data->bytes->empty()) {
        if (log) log->Warning("challenge: the song did not download");
        co_return;
    }
    songState = SongState::Unreadable;
    // A throw from GetClip becomes a plain return here, so IEFind still reaches its failure branch
    // and the life can come back.
    try {
        RecordClip = GetClip(song, *data->bytes);
    } catch (const std::exception& e) {
        if (log) log->Warning(std::string("challenge: the downloaded song does not read: ") + e.what());
        co_return;
    }
    songState = SongState::NotPlayable;
    if (!recorder) co_return;
    recorder->currentClip = RecordClip;
    recorder->TrainingMode(false);
    co_await recorder->IEPlay(std::nullopt, false);
    // A song this version cannot play (an instrument it does not know) stops here; the player
    // has already been told why.
    if (recorder->status == OrgRecordManager::Status::Playing) songState = SongState::Ready;
}

navaz::RecordClip DoveraziveRirManager::GetClip(const json& clipData, std::span<const uint8_t> bytes) {
    // Qualified because the member RecordClip hides the type of that name inside the class. The
    // service's values are assigned after parsing, so they replace whatever the recording itself
    // held in those fields.
    navaz::RecordClip clip = navaz::RecordClip::Parse(bytes);
    clip.asOnlineClip = true;
    clip.onlineClipId = ApiAnswer::Int64(clipData, "clipId");
    clip.accountId = ApiAnswer::Int64(clipData, "accountId");
    clip.accountAvatar = Avatar::Pars(ApiAnswer::Text(clipData, "avatar")).ToJson();
    clip.name = ApiAnswer::Text(clipData, "title");
    clip.nickname = ApiAnswer::Text(clipData, "nickname");
    clip.avgRate = ApiAnswer::Float(clipData, "avgRate");
    clip.rates = ApiAnswer::Int(clipData, "rates");
    return clip;
}

// ---------------------------------------------------------------------------------------------
// Scoring

void DoveraziveRirManager::OnPlay(navaz::RecordClip& clip) {
    if (!activeFlag) return;
    current_total_score = current_set_score = current_stars = 0;
    const int n = static_cast<int>(clip.notes.size());
    // Five points is the most a note can give. With 40 notes the maximum is 200; with a starCount
    // of 3 a star costs 200 * 0.8 / 3, cut to 53, so all three take 159 points.
    best_max_score = std::max(1, 5 * n);
    // The same floating-point form as the service's check of the stars, so both agree on what
    // a star costs; a song without notes still costs 1, never a division by zero.
    best_set_score = std::max(1, static_cast<int>(5.0 * n * 0.8 / std::max(1, starCount)));
}

// The limits are exclusive: 99 ms gives 5 points, 100 gives 4, 269 gives 1 and 270 gives none. The
// caller passes the size of the offset, so early and late count alike.
int DoveraziveRirManager::Ms_to_score(int ms) {
    if (ms < 100) return 5;
    if (ms < 140) return 4;
    if (ms < 180) return 3;
    if (ms < 220) return 2;
    if (ms < 270) return 1;
    return 0;
}

void DoveraziveRirManager::OnPressRecordNoteAction(RecordNote* marker, float distance) {
    if (!activeFlag) return;
    const float now = static_cast<float>(GetTime().realtimeSinceStartup);
    // Without a marker the press matched no note. Its moment is kept, because it also voids a hit
    // that follows too closely.
    if (!marker) {
        last_out_of_range_time = now;
        SetTitleStatus("bad");
        PlayErrorEffect();
        return;
    }
    // The flag marks a note as judged: a second press on it scores nothing, and OnExitNoteAction
    // does not call it missed.
    if (marker->externalFlag1) return;
    marker->externalFlag1 = true;
    // A stray press at 10.0 s voids a hit at 10.2 s but not one at 10.4 s, so hammering keys does
    // not pay. The note is already flagged, so it cannot be tried again.
    if (last_out_of_range_time >= now - 0.3f) return;
    // The offset with its sign (late positive), less the player's calibration. The player's
    // clock is the one the press was matched by.
    float offset = distance;
    if (OrgRecordManager* recorder = OrgRecordManager::P) offset = recorder->ClockNow() - marker->_note.time;
    // A press 190 ms late with a calibration of 40 ms counts as 150 ms late and earns 3 points
    // instead of 2.
    offset -= TimingCalibration::Seconds();
    OrgManager* org = OrgManager::instance;
    CollectScore(org ? org->MidiIdToOrgKey(marker->_note.midi) : nullptr, offset);
}

void DoveraziveRirManager::CollectScore(OrgKey* key, float distance) {
    // The fraction is cut, not rounded: 99.9 ms counts as 99 and still earns 5.
    const int ms = static_cast<int>(std::fabs(distance * 1000));
    const int points = Ms_to_score(ms);
    // Raised before the zero test, so listeners also hear of presses that earn nothing, with the
    // sign of the offset intact.
    onScored.Invoke(points, distance);
    if (points == 0) {
        SetTitleStatus("bad");
        PlayErrorEffect();
        return;
    }
    current_total_score += points;
    current_set_score += points;
    // The surplus carries over: at a cost of 53, a set score of 51 plus 5 gives a star and leaves
    // 3 towards the next. One press gives one star at most.
    if (current_set_score >= best_set_score) {
        current_set_score -= best_set_score;
        const int s = current_stars++;
        // The star count may pass the number of star animators, hence the bound; an entry may also
        // be null.
        if (UIInGameDoveraziveRir && s < static_cast<int>(UIInGameDoveraziveRir->starsAnim.size()))
            if (engine::Animator* star = UIInGameDoveraziveRir->starsAnim[static_cast<size_t>(s)])
                star->SetBool("fill", true);
    }
    // One or two points count but leave the title as it is.
    if (points == 5)
        SetTitleStatus("nice");
    else if (points >= 3)
        SetTitleStatus("good");
    if (auto* hud = UIInGameDoveraziveRir) {
        Trigger(hud->collectScoreAnim, "collect");
        if (hud->lastScoreText) hud->lastScoreText->text = "+" + std::to_string(points);
        if (hud->fillScoreImg)
            hud->fillScoreImg->fillAmount =
                static_cast<float>(current_set_score) / static_cast<float>(best_set_score);
    }
    // The points are already booked; a missing key or collect point costs only the flying star.
    if (key && key->scorePoint && uiStartCollectPoint && starScoreSource.Valid())
        UICollectResource::Emit(starScoreSource, 1, *key->scorePoint, *uiStartCollectPoint, {}, 60, 0, {},
                                UICollectResource::WorldType::_3D_2D);
}

void DoveraziveRirManager::OnExitNoteAction(RecordNote& marker) {
    // A missed note shows the title alone: no error sound, and no points are taken away.
    if (activeFlag && !marker.externalFlag1) SetTitleStatus("bad");
}

void DoveraziveRirManager::SetTitleStatus(const char* title) {
    const float now = static_cast<float>(GetTime().time);
    // A title that comes within 0.3 s of the last one shown is dropped, not queued. After one at
    // 5.0 s, another at 5.2 s is lost and does not lengthen the wait.
    if (now - _SetTitleState_time <= 0.3f) return;
    _SetTitleState_time = now;
    if (UIInGameDoveraziveRir) UIInGameDoveraziveRir->SetTitleStatus(title);
}

void DoveraziveRirManager::PlayErrorEffect() {
    SoundFxManager::PlaySFX(errorFX, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// The end

void DoveraziveRirManager::OnStop() {
    if (!activeFlag) return;
    PlayState(doveraziveRir_main_animator, "Finish");
    PlayState(lineAnimator, "Hide");
    const bool won = current_stars >= 2;
    SoundFxManager::PlaySFX(won ? winAudio : loseAudio, 1, 1);
    // From here the back key leaves without asking, and a further stop event is ignored.
    activeFlag = false;
    if (UIInGameDoveraziveRir)
        UIInGameDoveraziveRir->ShowResult(current_total_score, best_max_score, current_stars, won);
    // The part of the next star already earned: 20 of 53 points is sent as 0.3774. OnPlay keeps
    // the divisor at 1 or more.
    const double weight = static_cast<double>(current_set_score) / static_cast<double>(best_set_score);
    StartRoutine(FinishResult(RecordClip.onlineClipId, weight, current_stars));
}

engine::Routine DoveraziveRirManager::FinishResult(int64_t clipId, double scoreWeight, int stars) {
    if (reportedRun == run) co_return;
    // Noted before the request is awaited, so a second call during the wait cannot add the stars
    // again.
    reportedRun = run;
    // Four decimals, as the service keeps them: the fraction goes out as plain decimal text.
    nlohmann::ordered_json request = {{"type", "GameFinishResult"},
                                      {"clipId", clipId},
                                      {"scoreWeight", std::round(scoreWeight * 10000) / 10000},
                                      {"stars", stars}};
    // Added locally first, so the new score shows at once. A good answer replaces it with the
    // service's figure; without one the local sum stands.
    GameManager::score(GameManager::score() + stars);
    UIDoveraziveRir_ButtonSlot::collectStar_view = stars;
    if (UIInGameDoveraziveRir) {
        if (UIInGameDoveraziveRir->starsText)
            UIInGameDoveraziveRir->starsText->text = "+" + std::to_string(stars);
        UIInGameDoveraziveRir->ShowChallengeScore(GameManager::score());
    }
    co_await OrgNetworkManager::IECallApi(
        std::move(request),
        [this](const json& answer) {
            const int score = ApiAnswer::Int(answer, "score");
            // Checked before the write, so a negative figure never overwrites the local sum.
            if (score < 0) throw ApiAnswer::MemberError("member \"score\" is negative");
            GameManager::score(score);
            if (UIInGameDoveraziveRir) UIInGameDoveraziveRir->ShowChallengeScore(score);
        },
        {}, true, true, true, -1);
}

void DoveraziveRirManager::CancelAndExit() {
    YesNoWindow::showDialog(
        texts::askCancel, [this] { EndBack(); }, {}, false);
}

void DoveraziveRirManager::EndBack() {
    // The search or the intro may still be on its way: it must not start the lane after we left.
    if (finding.IsRunning()) {
        StopRoutine(finding);
        if (LoadingSystem::p) LoadingSystem::p->Close();
    }
    // Leaving by choice passes false, so a life already spent is not returned.
    StartRoutine(IELeave(false));
}

// Back to the main menu. `failed`: the song never played, so the life comes back and the player
// hears why (unless already told: a song this version cannot play says so itself).
engine::Routine DoveraziveRirManager::IELeave(bool failed) {
    // Lowered before the recorder is stopped: should that raise OnStop, the handler returns
    // instead of scoring an abandoned run.
    activeFlag = false;
    OrgRecordManager* recorder = OrgRecordManager::P;
    if (recorder) {
        recorder->Clear();
        recorder->Stop(false);
        // Training was the challenge's; the next song the player opens plays as usual.
        recorder->TrainingMode(false);
    }
    NormalMode(true);
    if (failed) {
        if (lifeSpent) GameManager::life(GameManager::life() + 1);
        // Cleared with the refund, so the same life cannot be given back twice.
        lifeSpent = false;
        if (LoadingSystem::p) LoadingSystem::p->Close();
        if (songState != SongState::NotPlayable) MessageWindow::showDialog(texts::noInternet);
    }
    busy = false;
    MenuManager::StaticOpenPage("MainMenu");
    // The run's root stays active for the first half second of the page change and is hidden
    // afterwards.
    co_await engine::WaitForSecondsRealtime(0.5f);
    if (doveraziveRir_in_game_root) doveraziveRir_in_game_root->SetActive(false);
}

void DoveraziveRirManager::NormalMode(bool shown) {
    if (normalModeAnimator) normalModeAnimator->SetBool("show", shown);
}

} // namespace navaz
