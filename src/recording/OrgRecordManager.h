#pragma once
// The controller of recording and playback on the instrument screen: one clock, one state and
// the clip in hand. It records key presses and accompaniment changes into a clip and saves it;
// it replays a clip on the keyboard and on the note lane, with the near set that training mode
// and the challenge match presses against; it imports MIDI text and Standard MIDI Files.
//
// Main thread only. Reached through `P`, set on creation. Calls into the screens above it
// (toasts, dialogs, the loading overlay, pages, the panel's scroll, the rating and buy windows,
// the author's avatar) go through `Seams` in the scene's registry; an empty seam does nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "instrument/OrgRecorderLink.h"
#include "recording/RecordClip.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Text;
}
} // namespace engine

namespace navaz {

class DataTypeBase;
class RecordEvent;
class RecordNote;
class UIPlayer;
struct RecorderPanel;

class OrgRecordManager : public engine::Component, public OrgRecorderLink {
  public:
    enum class Status { Recording = 0, Stop = 1, Playing = 2 };
    using Note = RecordClip::Note;
    using Event = RecordClip::Event;

    // What the recorder asks of the screens, the online client, sharing and rewards. The app's
    // builders fill these in; every one may stay empty.
    struct Seams {
        std::function<void(const std::string& text, float seconds)> toast;
        std::function<void(const std::string& text)> updateDialog;
        std::function<void(const std::string& text, std::function<void()> yes)> yesNoDialog;
        // Runs `work` under the loading overlay and ends with it.
        std::function<engine::Routine(engine::Routine work)> loading;
        std::function<void(const std::string& page)> openPage;
        std::function<void()> goToOffline;
        // The panel's animated keyboard scroll to `value` (0..1).
        std::function<void(float value)> setKeyboardScroll;
        std::function<void()> showOnlinePage;
        std::function<void()> stopOnlinePageAutoRefresh;
        std::function<bool()> isLogin;
        std::function<int64_t()> myAccountId;
        // The rating window for `clip`; `done` runs on rating and on cancel alike.
        std::function<void(RecordClip& clip, std::function<void()> done)> showRating;
        // The buy window: `onBought` runs once the coins are paid.
        std::function<void(int coins, const std::string& text, std::function<void()> onBought)> buyDialog;
        // The author's avatar from its JSON text.
        std::function<void(UIPlayer& player, const std::string& avatarJson)> bindAvatar;
    };

    static inline OrgRecordManager* P = nullptr;

    // Recorder.
    Status status = Status::Stop;
    float timer = 0;
    float CustomSpeed = 1;
    float gapTimer = -1;
    float maxRecordClipLenght = 600;
    RecordClip currentClip;
    std::vector<Note> buffter;
    bool training = false;
    // The page context of the player: null while the challenge drives it.
    std::optional<std::string> fromPage = std::string();
    engine::Node* recorderBorader = nullptr;
    engine::Node* recorderNotesContainer = nullptr;
    engine::Node* _recorderCamera = nullptr;
    engine::Node* _lines = nullptr;
    float _UITextRefreshOP = 0;

    engine::Event<int> onKeyDown;
    engine::Event<int> onKeyUp;
    engine::Event<> onStopRecord;
    engine::Event<> OnStop;

    // Player.
    engine::Prefab _RecoredrNoteSample;
    engine::Prefab _RecoredrEventSample;
    engine::Color WhiteColor = engine::Color::White();
    // Markers of black keys. A black bar vanishes on a dark lane, so the scene chooses.
    engine::Color BlackColor = engine::Color::Black();
    // Colour of an event's tag on the lane, by event name; white for a name not listed.
    std::map<std::string, engine::Color, std::less<>> eventColors;
    engine::Node* _uploadMusicPanel = nullptr;
    engine::Node* _onlineMusicPanel = nullptr;
    engine::Node* _progress_handler = nullptr;
    engine::ui::Text* _progress_timer = nullptr;
    UIPlayer* uiPlayer = nullptr;
    std::vector<Note> notes_e;
    // The marker of each note (time order, null for a note without a key) and of each event.
    std::vector<RecordNote*> _notes_objects;
    std::vector<RecordEvent*> _events_objects;
    int _cluster_notes_count = 0;
    int _cluster_notes_start_index = 0;
    int _cluster_notes_end_index = 0;
    int _cluster_notes_start_index_pre = 0;
    int _cluster_notes_end_index_after = 0;
    int _cluster_events_count = 0;
    int _cluster_events_start_index = 0;
    std::vector<RecordNote*> nearestNotes;
    float setOnlineClipTime = 0;

    engine::Event<RecordClip&> OnPlay;
    engine::Event<RecordNote&> OnPreEnterNote;
    engine::Event<RecordNote&> OnExitNoteAction;
    engine::Event<RecordNote*, float> OnAccuracyPressAction;

    // Training mode.
    std::vector<RecordNote*> inTriggerNotes;
    std::vector<RecordNote*> inTriggerNotesFull;

    // MIDI text import: the play screen's text resource.
    std::string midiFile;

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    // Recorder.
    void Record();
    void Stop(bool isEnded);
    void Clear();
    void ResetRecorderButton();
    void OnKeyDown(int midi, bool fromTouch) override;
    void OnUpKey(int midi) override;
    void OnSetOrgProfileItem(const DataTypeBase* item);
    void OnSetAct(const std::string& actName) override;
    void OnSetPitch(float pitch) override;
    void OnSetTuning(const std::string& tuningText) override;
    void OnChangeKeyboardScroll(float value);
    void UITextRefresh(bool Force);

    // Player.
    void Play(const std::string& page);
    engine::Routine IEPlay(std::optional<std::string> page, bool loadingPage);
    void SetClip(RecordClip clip);
    void SetTime(float time);
    float progress() const;
    // The song's clock at this moment of the frame. `timer` moves on in the recorder's Update;
    // a press handled before it in a frame (the keys' touches are) happened a frame's time
    // after `timer`: the desktop loop runs a frame as soon as a press comes, so that frame's
    // time is the press's own moment.
    float ClockNow() const;
    void BackToOrg();
    void BackToOnlinePage();
    void RemoveClip();

    // Training mode.
    void TrainingMode(bool mode);

    // MIDI: the scene's text resource, a MIDI text from outside, a Standard MIDI File. The clip
    // replaces the one in hand only when the whole input reads; otherwise nothing changes.
    void LoadMidiText();
    base::Result<void> PlayMidiText(const std::string& text);
    base::Result<void> PlayMidiFile(const std::filesystem::path& path);

    // Seconds since the take's first recorded action (0 before it).
    float ClipTime() const;
    // Where the lane's camera stands for `time`.
    static constexpr float CameraLead = 2.42f;
    // Seconds a playback starts before the clip's time 0.
    static constexpr float PreRoll = 2;
    // The near set: a note enters it this long before its time and leaves it this long after.
    static constexpr float NearAhead = 0.7f;
    static constexpr float NearBehind = 0.2f;
    // In training, a touch on the note's key at most this long before the note counts.
    static constexpr float TrainingTouchWindow = 0.4f;
    // Limits of a take that is kept.
    static constexpr float MinTakeSeconds = 10;
    static constexpr int MinTakeNotes = 15;

  private:
    const Seams& GetSeams() const;
    RecorderPanel* Panel() const;
    void Toast(const std::string& text, float seconds) const;
    void Design(const std::string& event) const;
    void StartClipClock();
    void ReleaseAllKeys();
    void PlaceLaneCamera();
    void LaneStep();
    void OnEnterNote(RecordNote& marker);
    void OnExitNote(RecordNote& marker);
    void OnEnterNote_Pre(RecordNote& marker);
    void OnExitNote_After(RecordNote& marker);
    void OnEnterEvent(RecordEvent& marker);
    void ApplySongTuning(const Event& e);
    void ExitNearSet();
    bool ContentKnown(const RecordClip& clip) const;
    void BuildMarkers();
    void AddEventRecord(const std::string& name, const std::string& value, bool startsClock);
    void PlayRecordButton(const char* state);
    void StartImportedClip(RecordClip clip);

    // The markers in end order, index-aligned with notes_e.
    std::vector<RecordNote*> endMarkers;
    // The next event the tuning pass looks at: "TUNE" events apply before the notes of their
    // frame, so a note struck with a change sounds in the new tuning from its first sample.
    int tuneIndex = 0;
    // Counts playback requests, so one that waited for its instrument knows it was overtaken.
    int playGeneration = 0;
    // The frame in which `timer` last moved on.
    int64_t clockFrame = -1;
};

} // namespace navaz
