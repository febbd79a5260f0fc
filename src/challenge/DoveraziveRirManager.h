#pragma once
// The play-along challenge's run: asks the service for a song ("StartGame"), shows the searching
// window for at least 2 seconds, spends a life, downloads the song and plays it on the note lane
// with training on (the song presses no key; the player presses them all), scores every press
// by how far it lies from its note, turns points into stars, and at the end reports the stars
// once ("GameFinishResult"), whose answer is the player's new challenge score.
//
// Main thread only. One per scene, `Instance`, on a node of its own that lives as long as the
// scene, so its routines outlive the pages and windows they open and close.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "recording/RecordClip.h"

namespace engine {
class Animator;
class Node;
} // namespace engine

namespace platform {
class AudioClip;
}

namespace navaz {

class DoveraziveRir_FindingWindow;
class OrgKey;
class RecordNote;
class UIInGameDoveraziveRir;

class DoveraziveRirManager : public engine::Component {
  public:
    static inline DoveraziveRirManager* Instance = nullptr;

    // Scene data.
    class DoveraziveRir_FindingWindow* DoveraziveRir_FindingWindow = nullptr;
    // Bool "show": the player page's own controls (back, training, export, the author).
    engine::Animator* normalModeAnimator = nullptr;
    // State "Found": the searching window turns to the song it found.
    engine::Animator* pageAnimator = nullptr;
    engine::Node* doveraziveRir_in_game_root = nullptr;
    // States "Intro" (the count before the song) and "Finish" (the result).
    engine::Animator* doveraziveRir_main_animator = nullptr;
    // States "Show" and "Hide" of the note lane.
    engine::Animator* lineAnimator = nullptr;
    class UIInGameDoveraziveRir* UIInGameDoveraziveRir = nullptr;
    std::shared_ptr<const platform::AudioClip> winAudio, loseAudio, errorFX;
    // The star that flies from a scored key to the display, and where it goes.
    engine::Prefab starScoreSource;
    engine::Node* uiStartCollectPoint = nullptr;
    int starCount = 3;

    // The run.
    int best_set_score = 1;
    int best_max_score = 1;
    int current_total_score = 0;
    int current_set_score = 0;
    int current_stars = 0;
    float last_out_of_range_time = -1000;
    float _SetTitleState_time = -1000;
    navaz::RecordClip RecordClip;
    bool activeFlag = false;
    bool cancell = false;

    // Raised when a press has been scored, with its points (0 to 5) and the offset in seconds
    // it was scored by (calibration taken off; late positive). Nothing for a press that
    // matched no note or a note used up.
    engine::Event<int, float> onScored;

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;
    void LateUpdate() override;

    void StartChallenge();
    void CancelSearching();
    void CancelAndExit();
    void EndBack();
    void PlayErrorEffect();

    // The song of the service's clip object and its downloaded bytes, marked as an online song.
    // Throws RecordClip::ParseError for bytes that are not a song, ApiAnswer::MemberError for a
    // clip object that lacks what is read.
    static navaz::RecordClip GetClip(const nlohmann::json& clipData, std::span<const uint8_t> bytes);
    // Points of a press `ms` milliseconds off its note.
    static int Ms_to_score(int ms);

    // Sends the run's result and takes the service's new score. One result per run: a second
    // call for the same run sends nothing.
    engine::Routine FinishResult(int64_t clipId, double scoreWeight, int stars);

    // A search or a run is in progress (from StartChallenge to the exit).
    bool Busy() const { return busy; }

  private:
    engine::Routine IEFind();
    engine::Routine IEPlay(nlohmann::json song);
    engine::Routine IELeave(bool failed);
    void OnPlay(navaz::RecordClip& clip);
    void OnPressRecordNoteAction(RecordNote* marker, float distance);
    void OnExitNoteAction(RecordNote& marker);
    void OnStop();
    void CollectScore(OrgKey* key, float distance);
    void SetTitleStatus(const char* title);
    void NormalMode(bool shown);

    engine::RoutineHandle finding;
    bool busy = false;
    // Whether the life of this run was spent (it is given back when the song cannot be played).
    bool lifeSpent = false;
    // How far the song of the run came: downloaded, read, set up on the lane.
    enum class SongState { NotDownloaded, Unreadable, NotPlayable, Ready };
    SongState songState = SongState::NotDownloaded;
    // The run whose result went out last, so one run reports once.
    int run = 0;
    int reportedRun = 0;
    engine::ListenerId listenPlay = 0, listenStop = 0, listenPress = 0, listenExit = 0, listenPreEnter = 0;
};

} // namespace navaz
