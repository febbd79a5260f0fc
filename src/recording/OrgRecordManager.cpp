/*
 * Records what is played into currentClip and plays clips back as a lane of markers, both on one
 * clock, timer, which Update advances. While recording, key and event handlers append to the clip,
 * and Stop measures and saves it. For playback, IEPlay sorts the clip, builds markers in the same
 * order and starts the clock below zero; LaneStep then moves a set of cursors forward through the
 * sorted lists. Those lists and cursors belong together, so the clip's notes and events must not
 * change during playback. Stop ends either mode, while Clear only drops markers and resets the
 * clock.
 */
#include "recording/OrgRecordManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "base/AtomicFile.h"
#include "base/Guid.h"
#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "formats/StandardMidiFile.h"
#include "formats/Tuning.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"
#include "instrument/SoundFxManager.h"
#include "persistence/AcordData.h"
#include "persistence/GameManager.h"
#include "persistence/OrgProfile.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/Util.h"
#include "persistence/ValueResources.h"
#include "platform/Log.h"
#include "recording/MidiImport.h"
#include "recording/RecordNote.h"
#include "recording/RecorderPanel.h"
#include "recording/RecorderTexts.h"
#include "recording/UIPlayer.h"

namespace navaz {
namespace {

namespace texts = recorder_texts;

// Times beyond this (and times that are not numbers) come only from damaged or hostile files; such
// notes and events are passed over, so a song always ends.
constexpr float MaxSongSeconds = 4 * 3600;
// The clock adds float frame times, which are not exact in binary: a note at 0 would otherwise
// wait a frame for the sum to reach it. A tenth of a millisecond is far below a frame.
constexpr float DueSlack = 1e-4f;

// The end is tested as well as the start: with the limit at 14400 s, a note at 14399 lasting 2 s
// is refused.
bool PlayableNote(const RecordClip::Note& n) {
    return std::isfinite(n.time) && std::isfinite(n.duration) && n.duration >= 0 &&
           n.time >= -MaxSongSeconds && n.time + n.duration <= MaxSongSeconds;
}

bool PlayableTime(float t) {
    return std::isfinite(t) && t >= -MaxSongSeconds && t <= MaxSongSeconds;
}

// Sort key that keeps the order total when a file holds NaN.
float SortKey(float t) {
    // LaneStep's cursors halt at the first time that is not <= the clock, and NaN never is. Sorted
    // last, such an entry cannot hold up the ones with real times.
    return std::isnan(t) ? std::numeric_limits<float>::infinity() : t;
}

// Decimal text of the en-US form, with "/" read as the decimal point.
float ToFloat(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '/', '.');
    // Text that is no number counts as 0. "0/75" has become "0.75" by now.
    return GameManager::formatCultureInfo.ParseFloat(s).value_or(0.f);
}

// Minutes and seconds of a time span, hours dropped, seconds truncated.
void MinutesSeconds(float seconds, int& m, int& s) {
    // Negative, NaN and infinite spans count as 0; casting the last two to long would be
    // undefined. 125.9 s gives 2 and 5, and 3725 s gives 2 and 5 too, as the hour is dropped.
    const long total = seconds > 0 && std::isfinite(seconds) ? static_cast<long>(seconds) : 0;
    m = static_cast<int>((total / 60) % 60);
    s = static_cast<int>(total % 60);
}

// Returns the first item with the key, or null when there is none. Null entries in the list are
// passed over.
template <class T>
std::shared_ptr<T> FindByKey(const std::vector<std::shared_ptr<T>>& items, std::string_view key) {
    for (const auto& item : items)
        if (item && item->key == key) return item;
    return nullptr;
}

void SetShown(engine::Node* node, bool shown) {
    if (node) node->SetActive(shown);
}

// For controls, whose node is reached through GetNode(). A Node pointer goes to the plain function
// above, because a non-template wins over an equal template match. Both accept null, so callers
// need no test of their own.
template <class C> void SetShown(C* control, bool shown) {
    if (control) control->GetNode().SetActive(shown);
}

} // namespace

void OrgRecordManager::OnCreate() {
    P = this;
    CustomSpeed = 1;
    SetShown(recorderBorader, false);
}

void OrgRecordManager::Start() {
    SetShown(_uploadMusicPanel, false);
    SetShown(_onlineMusicPanel, false);
    if (RecorderPanel* panel = Panel()) {
        if (panel->timerText) panel->timerText->text = "REC";
        if (panel->recordButton) panel->recordButton->onClick.AddListener([this] { Record(); });
        // The fresh take, with the plain page context: the player page shows it as a local song.
        if (panel->playButton) panel->playButton->onClick.AddListener([this] { Play(""); });
    }
}

void OrgRecordManager::OnDestroy() {
    // A later manager may have put itself into P in its OnCreate; its pointer is then left alone.
    if (P == this) P = nullptr;
}

// The members are optional callbacks into the rest of the app. One may be empty, so each is tested
// before it is called.
const OrgRecordManager::Seams& OrgRecordManager::GetSeams() const {
    return Services().FindOrDefault<Seams>();
}

// Looked up on each call and may be null, so callers test it.
RecorderPanel* OrgRecordManager::Panel() const {
    return Services().Find<RecorderPanel>();
}

void OrgRecordManager::Toast(const std::string& text, float seconds) const {
    if (const auto& toast = GetSeams().toast) toast(text, seconds);
}

void OrgRecordManager::Design(const std::string& event) const {
    AnalyticsBridge::NewDesignEvent(event);
}

// The lane is stepped with the clock as the last frame left it, and the clock moves afterwards.
// Once Stop has run in this frame, neither status matches any more and the clock stands still.
void OrgRecordManager::Update() {
    if (fromPage) UITextRefresh(false);
    if (status == Status::Playing) {
        LaneStep();
        // Tested after LaneStep, so notes that end on the clip's last moment have already been
        // released. With a length of 10, the song goes on at exactly 10 and ends on the first
        // frame beyond it.
        if (currentClip.clipLength < timer) Stop(true);
    }
    if (status == Status::Recording || status == Status::Playing) {
        // CustomSpeed scales the clock: 1 runs it and 0 holds it, which is how training waits for
        // a key.
        timer += GetTime().deltaTime * CustomSpeed;
        // Tells ClockNow that this frame's step is already in timer.
        clockFrame = GetTime().frameCount;
        // A take that reaches the limit is ended like one stopped by hand, so it is checked and
        // saved as well.
        if (status == Status::Recording && timer > maxRecordClipLenght) Stop(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Recorder

float OrgRecordManager::ClipTime() const {
    // A negative gapTimer means the clip clock has not started, and everything is then stamped 0.
    // After the start, gapTimer is the reading of timer that counts as the clip's zero.
    return gapTimer < 0 ? 0.f : timer - gapTimer;
}

// Only the first call counts. If the first key comes at timer 2.5, that note is stored at 0 and a
// key at 4.0 is stored at 1.5, so silence before the first key is cut off.
void OrgRecordManager::StartClipClock() {
    if (gapTimer < 0) gapTimer = timer;
}

void OrgRecordManager::PlayRecordButton(const char* state) {
    if (RecorderPanel* panel = Panel(); panel && panel->recordAnimator) panel->recordAnimator->Play(state);
}

// One button both starts and ends a take. A new take opens with events for the current scroll
// position, instrument, tuning, rhythm and chord, so that playback can restore the state the
// player started from.
void OrgRecordManager::Record() {
    if (GameManager::level() < 2) {
        Toast(texts::levelLocked, 3);
        return;
    }
    if (status == Status::Recording) {
        Stop(false);
    } else {
        Clear();
        // Set before the OnSet calls below, because AddEventRecord drops whatever arrives outside
        // a recording.
        status = Status::Recording;
        gapTimer = -1;
        currentClip = RecordClip();
        // A hash of a new GUID gives each take an id of its own to be stored under.
        currentClip.localFileId = Util::CalculateMD5Hash(base::NewGuid());
        RecorderPanel* panel = Panel();
        PlayRecordButton("Recording");
        if (panel) {
            SetShown(panel->recordButton, true);
            SetShown(panel->playButton, false);
            if (panel->recordImageSign) panel->recordImageSign->sprite = panel->spriteSignStop;
        }
        SetShown(recorderBorader, true);
        timer = 0;
        // Scroll, instrument and tuning do not start the clip clock, so these events are stamped 0
        // however long the player then waits.
        if (panel && panel->keyboardScrollbar) OnChangeKeyboardScroll(panel->keyboardScrollbar->Value());
        if (OrgManager* org = OrgManager::instance) OnSetOrgProfileItem(org->currentProfile.get());
        // The take's tuning, even equal temperament: a later app plays it as it was heard.
        if (OrgTuning* tuning = OrgTuning::instance) OnSetTuning(TuningText(tuning->Current()));
        if (OrgRitmSystem* ritm = OrgRitmSystem::instance; ritm && ritm->current) {
            // Held in a local, so the item that is played is also the one that is recorded, even
            // if Play changes the system's current one.
            auto current = ritm->current;
            OrgRitmSystem::Play(current);
            // Unlike the events above, this starts the clip clock, with timer still 0. With a
            // rhythm running, a first key at 3 s is therefore stored at 3 and not at 0, and stays
            // in step with the rhythm.
            OnSetOrgProfileItem(current.get());
        }
        if (OrgAcordSystem* acord = OrgAcordSystem::instance; acord && acord->current) {
            auto current = acord->current;
            OrgAcordSystem::Play(current);
            OnSetOrgProfileItem(current.get());
        }
    }
    UITextRefresh(true);
}

// Serves both modes. In a recording the press waits in buffter until OnUpKey gives it a duration.
// Otherwise a touch is matched with the nearest marker of the same key, and the result goes out
// through OnAccuracyPressAction.
void OrgRecordManager::OnKeyDown(int midi, bool fromTouch) {
    onKeyDown.Invoke(midi);
    if (status == Status::Recording) {
        StartClipClock();
        // The duration of 0 is a placeholder until the key comes up; the note is not part of the
        // clip yet.
        buffter.push_back({midi, ClipTime(), 0});
        return;
    }
    if (fromTouch) {
        RecordNote* best = nullptr;
        float distance = 0;
        // A press may be handled before or after this frame's Update. ClockNow gives the same time
        // in both cases.
        const float now = ClockNow();
        for (RecordNote* marker : nearestNotes) {
            if (marker->_note.midi != midi) continue;
            const float d = std::fabs(marker->_note.time - now);
            // With markers of this key at 4.0 and 4.3 and a press at 4.1, the first wins with a
            // distance of 0.1. On a tie the one that entered the near set earlier is kept.
            if (!best || d < distance) {
                best = marker;
                distance = d;
            }
        }
        // A null marker with distance 0 reports a touch that had no note of that key nearby, so
        // listeners must test the pointer before reading the distance.
        OnAccuracyPressAction.Invoke(best, best ? distance : 0.f);
    }
    // Any key resumes a waiting lane, the right one or not.
    if (training && fromPage) CustomSpeed = 1;
}

// Completes the press that OnKeyDown left in buffter and moves it into the clip. Notes are
// therefore stored in the order of their release, not of their start, and IEPlay has to sort them.
void OrgRecordManager::OnUpKey(int midi) {
    onKeyUp.Invoke(midi);
    if (status != Status::Recording) return;
    StartClipClock();
    auto it = std::find_if(buffter.begin(), buffter.end(), [midi](const Note& n) { return n.midi == midi; });
    // The key went down before the recording began, so there is no press to complete.
    if (it == buffter.end()) return;
    Note note = *it;
    note.duration = ClipTime() - note.time;
    buffter.erase(it);
    currentClip.AddNote(note);
}

// The one way into the clip for events; outside a recording they are dropped. With startsClock the
// event may become the clip's zero, and without it an event ahead of the first note is stamped 0.
void OrgRecordManager::AddEventRecord(const std::string& name, const std::string& value, bool startsClock) {
    if (status != Status::Recording) return;
    if (startsClock) StartClipClock();
    currentClip.AddEvent({ClipTime(), name, value});
}

// The item's dynamic type picks the event name, and an item of some other type is not recorded.
// Rhythm, chord and pad start the clip clock; an instrument change does not.
void OrgRecordManager::OnSetOrgProfileItem(const DataTypeBase* item) {
    if (!item || status != Status::Recording) return;
    if (dynamic_cast<const RitmData*>(item))
        AddEventRecord("RITM", item->key, true);
    else if (dynamic_cast<const OrgProfile*>(item))
        AddEventRecord("SAZ", item->key, false);
    else if (dynamic_cast<const AcordData*>(item))
        AddEventRecord("ACORD", item->key, true);
    else if (dynamic_cast<const PadData*>(item))
        AddEventRecord("PAD", item->key, true);
}

void OrgRecordManager::OnSetAct(const std::string& actName) {
    AddEventRecord("ACT", actName, false);
}

void OrgRecordManager::OnSetPitch(float pitch) {
    // Written in the same number format that ToFloat reads on playback, so the user's locale plays
    // no part.
    AddEventRecord("PITCH", GameManager::formatCultureInfo.FormatFloat(pitch), false);
}

void OrgRecordManager::OnSetTuning(const std::string& tuningText) {
    AddEventRecord("TUNE", tuningText, false);
}

void OrgRecordManager::OnChangeKeyboardScroll(float value) {
    AddEventRecord("KEYSCROLL", GameManager::formatCultureInfo.FormatFloat(value), false);
}

// A key that playback pressed is normally released when its note ends. Stop and Clear can cut in
// before that, so they release them all.
void OrgRecordManager::ReleaseAllKeys() {
    if (OrgManager* org = OrgManager::instance)
        for (OrgKey* key : org->keys)
            key->RecorderPressStatusEvent(false);
}

// Ends a recording or a playback. isEnded is true only when Update found the song played out, and
// it decides about the cheering sound. A second call does nothing, so callers need not check the
// status first.
void OrgRecordManager::Stop(bool isEnded) {
    if (status == Status::Stop) return;
    // Notes the song ends on leave the near set before anyone hears of the stop, so the
    // challenge counts a last note that nobody pressed.
    if (status == Status::Playing) {
        ExitNearSet();
        // Pairs with BeginSong in IEPlay.
        if (OrgTuning* tuning = OrgTuning::instance) tuning->EndSong();
    }
    onStopRecord.Invoke();
    OnStop.Invoke();
    ReleaseAllKeys();
    if (OrgManager* org = OrgManager::instance) org->Stop();
    if (fromPage) SetShown(recorderBorader, false);
    RecorderPanel* panel = Panel();
    if (status == Status::Recording) {
        // Measured from the same zero as the notes. If the clip clock never started, the whole
        // recording time counts.
        currentClip.clipLength = gapTimer < 0 ? timer : timer - gapTimer;
        // Counts the notes that have reached the clip; a press still waiting in buffter is not
        // among them.
        const bool fewNotes = currentClip.notes.size() < static_cast<size_t>(MinTakeNotes);
        // The length test uses the whole recording time, so silence before the first note counts
        // towards it. A take that fails both tests is reported as having too few notes.
        if (timer < MinTakeSeconds || fewNotes) {
            if (panel) {
                SetShown(panel->recordButton, true);
                SetShown(panel->playButton, false);
            }
            if (fewNotes) {
                Toast(texts::tooFewNotes, 3);
                Design("Recording:KeyLess15note");
            } else {
                Design("Recording:TimeLess10Sec");
                Toast(texts::tooShort, 3);
            }
        } else {
            // Saving can fail in two ways: with an error, or with false when the name is taken.
            // Both lead to the same toast, and the log tells them apart.
            base::Result<bool> saved = RecordClip::SaveInLocal(currentClip);
            if (saved.Ok() && *saved) {
                Design("Recording:Recorded");
                Toast(texts::saved, 3);
            } else {
                // The take stays in hand (it can be played and uploaded); the folder is as it was.
                const std::string why = saved.Ok() ? "a file of that name exists" : saved.Error().message;
                if (auto* log = Services().Find<platform::Log>())
                    log->Warning("the take was not saved: " + why);
                else
                    GetWorld().Log(engine::LogLevel::Warning, "the take was not saved: " + why);
                Design("Recording:SaveFailed");
                Toast(texts::saveFailed, 3);
            }
            // A take that passed both tests can be played now, whether or not it was saved.
            if (fromPage && panel) {
                SetShown(panel->recordButton, false);
                SetShown(panel->playButton, true);
            }
        }
        gapTimer = -1;
        training = false;
    } else if (fromPage && isEnded && training) {
        // Cheers only for a training song that ran to its end; leaving it early gives no sound.
        if (ShareResource::instance)
            SoundFxManager::PlaySFX(ShareResource::instance->cheeringAudioClip, 1, 1);
    }
    // Changed this late because the code above still has to tell a recording from a playback.
    status = Status::Stop;
    if (fromPage) PlayRecordButton("Normal");
    if (panel) {
        if (panel->recordImageSign) panel->recordImageSign->sprite = panel->spriteSignRecord;
        if (panel->timerText) panel->timerText->text = "REC";
    }
    if (OrgManager* org = OrgManager::instance; org && org->playerAnimator)
        org->playerAnimator->SetBool("isPlaying", false);
    if (fromPage && _lines)
        if (auto* a = _lines->GetComponent<engine::Animator>()) a->Play("Hide");
    UITextRefresh(true);
}

// Resets the clock, the speed and the lane, but leaves status, currentClip and the cursors as they
// are. LaneStep and ExitNearSet check the size of the marker list, so they find nothing to touch
// after this.
void OrgRecordManager::Clear() {
    buffter.clear();
    timer = 0;
    CustomSpeed = 1;
    inTriggerNotes.clear();
    inTriggerNotesFull.clear();
    if (recorderNotesContainer)
        for (int i = 0; i < recorderNotesContainer->ChildCount(); ++i) {
            engine::Node* child = recorderNotesContainer->GetChild(i);
            // BuildMarkers gives its nodes the name "#". Other children of the container stay.
            if (child->Name() == "#") child->Destroy();
        }
    // The markers are gone with the frame; nothing may reach them from now on.
    _notes_objects.clear();
    _events_objects.clear();
    endMarkers.clear();
    nearestNotes.clear();
    ReleaseAllKeys();
    // The clock was set to 0 above, and the camera has to follow it.
    PlaceLaneCamera();
}

void OrgRecordManager::ResetRecorderButton() {
    PlayRecordButton("Normal");
    if (RecorderPanel* panel = Panel()) {
        SetShown(panel->recordButton, true);
        SetShown(panel->playButton, false);
        if (panel->timerText) panel->timerText->text = "REC";
    }
}

// Called with false on frames that have a page, it redraws about twice a second. Force redraws at
// once but leaves the interval running, unless it has just passed.
void OrgRecordManager::UITextRefresh(bool Force) {
    _UITextRefreshOP += GetTime().deltaTime;
    if (_UITextRefreshOP > 0.5f)
        _UITextRefreshOP = 0;
    else if (!Force)
        return;
    int m = 0, s = 0;
    char text[32];
    if (status == Status::Playing) {
        // Playback counts down: with a length of 65 and the clock at 5, the text is "-1:00".
        // During the pre-roll the clock is negative, so the text starts above the song's length.
        MinutesSeconds(currentClip.clipLength - timer, m, s);
        std::snprintf(text, sizeof text, "-%d:%02d", m, s);
        if (_progress_timer) _progress_timer->text = text;
    } else if (status == Status::Recording) {
        MinutesSeconds(timer, m, s);
        std::snprintf(text, sizeof text, "%02d:%02d", m, s);
        if (RecorderPanel* panel = Panel(); panel && panel->timerText) panel->timerText->text = text;
    }
}

// ---------------------------------------------------------------------------------------------
// Player

void OrgRecordManager::Play(const std::string& page) {
    StartRoutine(IEPlay(page, true));
}

// Only swaps the clip. Markers, notes_e and the cursors still describe the old one until IEPlay
// runs, so do not call this while a song is playing.
void OrgRecordManager::SetClip(RecordClip clip) {
    currentClip = std::move(clip);
}

// Moves the clock and the camera but no cursor. Going back does not replay notes already passed,
// and after a jump ahead the next LaneStep fires everything in between at once.
void OrgRecordManager::SetTime(float time) {
    timer = time;
    PlaceLaneCamera();
}

// The song time of the current frame, whether or not Update has run yet. With timer at 2.00 and a
// frame of 0.02 s at speed 1, a call before Update returns 2.02, which is what timer will hold
// after it.
float OrgRecordManager::ClockNow() const {
    if (status != Status::Playing || clockFrame == GetTime().frameCount) return timer;
    return timer + GetTime().deltaTime * CustomSpeed;
}

// The negated test also turns away a NaN length. During the pre-roll the result is below 0, so a
// caller that needs 0 to 1 must clamp it, as LaneStep does for its own bar.
float OrgRecordManager::progress() const {
    if (status != Status::Playing || !(currentClip.clipLength > 0)) return 0;
    return timer / currentClip.clipLength;
}

// A marker's x is its time in seconds, so the camera scrolls the lane just by following the clock,
// CameraLead behind it.
void OrgRecordManager::PlaceLaneCamera() {
    if (!_recorderCamera) return;
    engine::Vector3 p = _recorderCamera->LocalPosition();
    p.x = timer - CameraLead;
    _recorderCamera->SetLocalPosition(p);
}

// True when each instrument, rhythm, chord and pad the clip names exists in this build. IEPlay
// asks before it touches the lane, so a song that cannot be played in full is not started.
bool OrgRecordManager::ContentKnown(const RecordClip& clip) const {
    // Only the kinds this build knows are checked: an event of a later kind passes.
    for (const Event& e : clip.events) {
        const std::string_view name = RecordClip::TextOf(e.name), value = RecordClip::TextOf(e.value);
        if (name == "SAZ" && !FindByKey(ValueResources::GetProfiles(), value)) return false;
        if (name == "RITM" && !FindByKey(ValueResources::GetRitms(), value)) return false;
        if (name == "ACORD" && !FindByKey(ValueResources::GetAccords(), value)) return false;
        if (name == "PAD" && !FindByKey(ValueResources::GetPads(), value)) return false;
    }
    return true;
}

// Prepares the clip, loads its instrument if needed, then resets the lane and starts the clock.
// The instrument load is the only point where it waits; from there to the end it runs in one go,
// so Update never sees a half-built lane. A page of nullopt plays without the player page and its
// panels.
engine::Routine OrgRecordManager::IEPlay(std::optional<std::string> page, bool loadingPage) {
    // A take in progress is ended (and kept) before anything else plays.
    if (status == Status::Recording) Stop(false);
    // Each start takes a new number. After the wait below, a differing number shows that another
    // playback has begun and this one must leave the shared state alone.
    const int generation = ++playGeneration;
    fromPage = std::move(page);
    if (fromPage && uiPlayer) uiPlayer->Bind(currentClip);

    auto byTime = [](const Note& a, const Note& b) { return SortKey(a.time) < SortKey(b.time); };
    // LaneStep's cursors and the marker lists rely on this order. It also repairs recorded clips,
    // whose notes are stored as their keys came up.
    std::stable_sort(currentClip.notes.begin(), currentClip.notes.end(), byTime);
    std::stable_sort(currentClip.events.begin(), currentClip.events.end(),
                     [](const Event& a, const Event& b) { return SortKey(a.time) < SortKey(b.time); });
    // The same notes ordered by their end, for the pass that releases keys. A note from 0 to 4 and
    // one from 1 to 2 swap places here.
    notes_e = currentClip.notes;
    std::stable_sort(notes_e.begin(), notes_e.end(), [](const Note& a, const Note& b) {
        return SortKey(a.time + a.duration) < SortKey(b.time + b.duration);
    });

    if (!ContentKnown(currentClip)) {
        if (const auto& dialog = GetSeams().updateDialog) dialog(texts::needsUpdate);
        Design("PlaySong:RequredNewVersion");
        OnPlay.Invoke(currentClip);
        co_return;
    }

    OrgManager* org = OrgManager::instance;
    // Only the clip's first instrument event is used, and it is loaded before the clock starts.
    // OnEnterEvent has no case for "SAZ", so a later one changes nothing.
    const Event* saz = nullptr;
    for (const Event& e : currentClip.events)
        if (RecordClip::TextOf(e.name) == "SAZ") {
            saz = &e;
            break;
        }
    if (saz && org) {
        auto profile = FindByKey(ValueResources::GetProfiles(), RecordClip::TextOf(saz->value));
        // The instrument already in use is not loaded again.
        if (profile && profile != org->currentProfile) {
            const auto& loading = GetSeams().loading;
            if (loadingPage && loading)
                co_await loading(org->IELoadSaz(profile, false));
            else
                co_await org->IELoadSaz(profile, false);
            // A newer playback took over while the instrument loaded.
            if (generation != playGeneration) co_return;
        }
    }

    // The cursors must be back at the start before Update runs with the new lists, or the song's
    // first notes would be passed over.
    nearestNotes.clear();
    _cluster_notes_start_index = _cluster_notes_end_index = 0;
    _cluster_notes_start_index_pre = _cluster_notes_end_index_after = 0;
    _cluster_events_start_index = 0;
    tuneIndex = 0;
    _cluster_notes_count = static_cast<int>(currentClip.notes.size());
    _cluster_events_count = static_cast<int>(currentClip.events.size());

    if (currentClip.asOnlineClip) {
        if (fromPage) {
            SetShown(_uploadMusicPanel, false);
            SetShown(_onlineMusicPanel, true);
        }
        // BackToOnlinePage asks for a rating only when more than 5 s have gone by since this
        // moment.
        setOnlineClipTime = static_cast<float>(GetTime().time);
    } else {
        SetShown(_uploadMusicPanel, fromPage.has_value());
        SetShown(_onlineMusicPanel, false);
    }

    if (org) org->Stop();
    SetShown(recorderBorader, false);
    timer = 0;
    CustomSpeed = 1;
    Clear();
    // Has to come after Clear, which sets the clock to 0. Starting below zero lets the first notes
    // scroll in before they sound.
    timer = -PreRoll;
    // Puts the pitch back to normal, so that the previous song's setting does not carry over.
    if (org) org->SetPitch(1, false);
    // A song sounds as it was recorded: equal temperament until its first "TUNE".
    if (OrgTuning* tuning = OrgTuning::instance) tuning->BeginSong();
    status = Status::Playing;
    // A length that is not a number never ends a song: the notes' and events' own end stands in.
    if (!PlayableTime(currentClip.clipLength) || currentClip.clipLength < 0) {
        // Damaged notes and events are left out here, as they are on the lane, so one wild time
        // cannot stretch the song.
        float end = 0;
        for (const Note& n : currentClip.notes)
            if (PlayableNote(n)) end = std::max(end, n.time + n.duration);
        for (const Event& e : currentClip.events)
            if (PlayableTime(e.time)) end = std::max(end, e.time);
        currentClip.clipLength = end;
    }

    // Comes after the sorts, as marker i belongs to note i, and after Clear, which would empty the
    // lists again.
    BuildMarkers();

    // The panel switch plays "Hide" on the lane's frame, so it comes before the lane shows;
    // the other way round the lane would never be seen.
    if (fromPage && org) org->ShowPlayerPannel();
    if (fromPage && _lines)
        if (auto* a = _lines->GetComponent<engine::Animator>()) a->Play("Show");
    if (org && org->playerAnimator) org->playerAnimator->SetBool("isPlaying", true);
    if (fromPage) {
        UITextRefresh(true);
        if (const auto& open = GetSeams().openPage) open("GamePlayerPage");
        // TrainingMode restarts the song under this page name, and a restart is neither announced
        // nor counted as a new play.
        if (*fromPage != "NONE") {
            Toast(texts::playing, 1);
            Design("PlaySong:Playing");
        }
    }
    if (ShareResource::instance) SoundFxManager::PlaySFX(ShareResource::instance->playAudioClip, 1, 1);
    OnPlay.Invoke(currentClip);
}

// Fills three lists of pointers: _notes_objects[i] goes with notes[i], _events_objects[i] with
// events[i], and endMarkers[k] with notes_e[k]. A slot stays null when its entry has a damaged
// time or no key, or when no marker could be made. The lists get their full size first, so the
// indices match even after an early return.
void OrgRecordManager::BuildMarkers() {
    const size_t n = currentClip.notes.size();
    _notes_objects.assign(n, nullptr);
    endMarkers.assign(n, nullptr);
    _events_objects.assign(currentClip.events.size(), nullptr);
    OrgManager* org = OrgManager::instance;
    if (!org || !recorderNotesContainer) return;
    engine::Scene& scene = GetScene();

    // Where each key's markers stand in the container, found once per key.
    struct Column {
        bool known = false;
        OrgKey* key = nullptr;
        engine::Vector3 local;
    };
    std::vector<Column> columns;
    auto columnOf = [&](int midi) -> const Column* {
        // Shifts key numbers -1000 to 1999 onto slots 0 to 2999, so key -5 uses slot 995. Numbers
        // outside that get no marker.
        const int index = midi + 1000;
        if (index < 0 || index >= 3000) return nullptr;
        // Sized once and never grown again, so the Column pointers handed out stay valid.
        if (columns.empty()) columns.resize(3000);
        Column& c = columns[static_cast<size_t>(index)];
        if (!c.known) {
            c.known = true;
            c.key = org->MidiIdToOrgKey(midi);
            if (c.key) c.local = recorderNotesContainer->InverseTransformPoint(c.key->GetNode().Position());
        }
        return c.key ? &c : nullptr;
    };

    if (_RecoredrNoteSample.Valid()) {
        scene.BeginBuild();
        for (size_t i = 0; i < n; ++i) {
            const Note& note = currentClip.notes[i];
            if (!PlayableNote(note)) continue;
            const Column* column = columnOf(note.midi);
            if (!column) continue;
            engine::Node& m = scene.Instantiate(_RecoredrNoteSample, recorderNotesContainer);
            // Clear finds the markers to destroy by this name.
            m.SetName("#");
            m.SetActive(true);
            // x is the start time, one unit per second; y and z come from the key, so the note
            // lies in that key's row.
            m.SetLocalPosition({note.time, column->local.y, column->local.z});
            auto* marker = m.GetComponent<RecordNote>();
            if (!marker) continue;
            marker->_note = note;
            if (auto* sprite = marker->sprite ? marker->sprite : m.GetComponent<engine::SpriteRenderer>()) {
                marker->sprite = sprite;
                // A hundred steps per second: a note at 2.5 s gets 250, and later notes get higher
                // numbers.
                sprite->sortingOrder = static_cast<int>(note.time * 100);
                sprite->color = column->key->type == OrgKey::Type::Black ? BlackColor : WhiteColor;
                // The width is the duration on the same scale as x, so a 2 s note is 2 units wide.
                // Anything shorter than 0.3 s is drawn 0.3 wide.
                sprite->size.x = std::max(0.3f, note.duration);
            }
            _notes_objects[i] = marker;
        }
        scene.EndBuild();
    }
    // The end-ordered list takes the same markers: notes_e is a stable sort of the time order,
    // so equal notes keep their relative order and each marker is handed out once.
    {
        // Sorts indices rather than markers, with the key that was used for notes_e. For a note
        // from 0 to 4 and one from 1 to 2 the result is 1, 0, so endMarkers begins with the second
        // note's marker. If one of the two sorts changes, the other must change with it.
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        const auto& notes = currentClip.notes;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return SortKey(notes[a].time + notes[a].duration) < SortKey(notes[b].time + notes[b].duration);
        });
        for (size_t k = 0; k < n; ++k)
            endMarkers[k] = _notes_objects[order[k]];
    }

    // All event markers share the row of this one key. Without it the events get no markers, but
    // LaneStep fires them all the same.
    OrgKey* eventKey = org->IdToOrgKey(5);
    if (eventKey && _RecoredrEventSample.Valid()) {
        const engine::Vector3 local =
            recorderNotesContainer->InverseTransformPoint(eventKey->GetNode().Position());
        scene.BeginBuild();
        for (size_t i = 0; i < currentClip.events.size(); ++i) {
            const Event& e = currentClip.events[i];
            if (!PlayableTime(e.time)) continue;
            engine::Node& m = scene.Instantiate(_RecoredrEventSample, recorderNotesContainer);
            m.SetName("#");
            m.SetActive(true);
            m.SetLocalPosition({e.time, local.y, local.z});
            auto* marker = m.GetComponent<RecordEvent>();
            if (!marker) continue;
            marker->Set(e);
            if (auto* sprite = marker->sprite ? marker->sprite : m.GetComponent<engine::SpriteRenderer>()) {
                marker->sprite = sprite;
                sprite->sortingOrder = static_cast<int>(e.time * 100);
                sprite->size.x = 0.13f;
                const std::string_view name = RecordClip::TextOf(e.name);
                if (auto c = eventColors.find(name); c != eventColors.end()) sprite->color = c->second;
                // The other kinds get a marker that is not drawn. It still carries its event to
                // OnEnterEvent.
                sprite->SetEnabled(name == "RITM" || name == "ACORD" || name == "PAD" || name == "PITCH");
            }
            _events_objects[i] = marker;
        }
        scene.EndBuild();
    }
}

// Does everything due at the current clock. Each pass has its own cursor that only moves forward,
// so an entry is handled once, and a slow frame catches up on all it missed. Null markers are
// stepped over.
void OrgRecordManager::LaneStep() {
    if (fromPage && _progress_handler) {
        // Clamped, because the clock is below 0 in the pre-roll and can pass the length on the
        // last frame.
        const float f = currentClip.clipLength > 0 ? engine::Clamp01(timer / currentClip.clipLength) : 0.f;
        engine::Vector3 s = _progress_handler->LocalScale();
        _progress_handler->SetLocalScale({f, s.y, s.z});
    }
    PlaceLaneCamera();

    const auto& notes = currentClip.notes;
    // Clear may have emptied the markers while the note count still stands; the smaller of the two
    // keeps the index within both lists.
    const int count = std::min<int>(_cluster_notes_count, static_cast<int>(_notes_objects.size()));
    // 0. Tunings, ahead of the notes they are recorded with.
    {
        const auto& events = currentClip.events;
        const int eventCount = std::min<int>(_cluster_events_count, static_cast<int>(events.size()));
        // A separate cursor from the one in pass 5: tunings have to be in place before pass 1
        // presses keys, while the other events fire after the notes.
        while (tuneIndex < eventCount && events[tuneIndex].time <= timer + DueSlack) {
            const Event& e = events[tuneIndex++];
            if (PlayableTime(e.time) && RecordClip::TextOf(e.name) == "TUNE") ApplySongTuning(e);
        }
    }
    // 1. Reaching the playhead (time order).
    while (_cluster_notes_start_index < count && notes[_cluster_notes_start_index].time <= timer + DueSlack) {
        // The cursor moves on before the handler runs, so the note is not taken again.
        RecordNote* marker = _notes_objects[_cluster_notes_start_index++];
        if (marker) OnEnterNote(*marker);
    }
    // 2. Ending (end order).
    while (_cluster_notes_end_index < count &&
           notes_e[_cluster_notes_end_index].time + notes_e[_cluster_notes_end_index].duration <=
               timer + DueSlack) {
        // Runs after pass 1, so a note that begins and ends within one step has entered before it
        // leaves.
        RecordNote* marker = endMarkers[_cluster_notes_end_index++];
        if (marker) OnExitNote(*marker);
    }
    // 3. Entering the near set.
    while (_cluster_notes_start_index_pre < count &&
           notes[_cluster_notes_start_index_pre].time <= timer + NearAhead + DueSlack) {
        RecordNote* marker = _notes_objects[_cluster_notes_start_index_pre++];
        if (marker) OnEnterNote_Pre(*marker);
    }
    // 4. Leaving the near set. In time order, behind pass 3: a note leaves once, in the first
    // frame at least 0.2 s past its time, and only after it entered; a long note is matched by
    // its start, as the challenge scores it, so its length does not keep it.
    while (_cluster_notes_end_index_after < _cluster_notes_start_index_pre &&
           notes[_cluster_notes_end_index_after].time <= timer - NearBehind + DueSlack) {
        RecordNote* marker = _notes_objects[_cluster_notes_end_index_after++];
        if (marker) OnExitNote_After(*marker);
    }
    // 5. Events. They fire whether or not they have a marker on the lane.
    const auto& events = currentClip.events;
    const int eventCount = std::min<int>(_cluster_events_count, static_cast<int>(events.size()));
    while (_cluster_events_start_index < eventCount &&
           events[_cluster_events_start_index].time <= timer + DueSlack) {
        const int i = _cluster_events_start_index++;
        // The cursor is already past a damaged event, so skipping it cannot stall the ones behind.
        if (!PlayableTime(events[i].time)) continue;
        RecordEvent* marker = i < static_cast<int>(_events_objects.size()) ? _events_objects[i] : nullptr;
        if (marker) {
            OnEnterEvent(*marker);
        } else {
            // Lives only for the call, so OnEnterEvent must not keep a reference to it.
            RecordEvent stand;
            stand._event = events[i];
            OnEnterEvent(stand);
        }
    }
}

// Hands out the notes that entered the near set and have not left it. Notes still ahead never
// entered and get no exit. The cursor moves along, so no note leaves twice.
void OrgRecordManager::ExitNearSet() {
    while (_cluster_notes_end_index_after < _cluster_notes_start_index_pre &&
           _cluster_notes_end_index_after < static_cast<int>(_notes_objects.size())) {
        RecordNote* marker = _notes_objects[_cluster_notes_end_index_after++];
        if (marker) OnExitNote_After(*marker);
    }
}

// In a normal playback this presses the key on the keyboard. In training the key is left to the
// player, and the song waits until one is pressed.
void OrgRecordManager::OnEnterNote(RecordNote& marker) {
    OrgManager* org = OrgManager::instance;
    OrgKey* key = org ? org->MidiIdToOrgKey(marker._note.midi) : nullptr;
    if (!training) {
        if (key) key->RecorderPressStatusEvent(true);
        return;
    }
    inTriggerNotesFull.push_back(&marker);
    // The player touched this key just before the note arrived. That counts as the answer, so the
    // song does not wait.
    if (key && static_cast<float>(GetTime().time) - key->keyDownTouchTime < TrainingTouchWindow) return;
    inTriggerNotes.push_back(&marker);
    if (fromPage) {
        // Freezes the clock with the note at the playhead. The next key press sets the speed back
        // to 1 in OnKeyDown.
        CustomSpeed = 0;
        marker.ShowEffect();
    }
}

// The counterpart of OnEnterNote: releases the key, or in training takes the note off the waiting
// lists and hides its marker.
void OrgRecordManager::OnExitNote(RecordNote& marker) {
    if (!training) {
        OrgManager* org = OrgManager::instance;
        if (OrgKey* key = org ? org->MidiIdToOrgKey(marker._note.midi) : nullptr)
            key->RecorderPressStatusEvent(false);
        return;
    }
    std::erase(inTriggerNotes, &marker);
    // With no note left waiting there is nothing to hold the clock for.
    if (fromPage && inTriggerNotes.empty()) CustomSpeed = 1;
    std::erase(inTriggerNotesFull, &marker);
    marker.GetNode().SetActive(false);
}

// nearestNotes is the set OnKeyDown searches. A note joins it ahead of its time, so that an early
// press can be matched too.
void OrgRecordManager::OnEnterNote_Pre(RecordNote& marker) {
    nearestNotes.push_back(&marker);
    OnPreEnterNote.Invoke(marker);
}

void OrgRecordManager::OnExitNote_After(RecordNote& marker) {
    std::erase(nearestNotes, &marker);
    OnExitNoteAction.Invoke(marker);
}

// Carries out one recorded event. A key that names no known item does nothing. "SAZ" and "TUNE"
// have no case here: IEPlay loads the instrument before the start, and LaneStep applies tunings
// ahead of the notes.
void OrgRecordManager::OnEnterEvent(RecordEvent& marker) {
    const std::string_view name = RecordClip::TextOf(marker._event.name);
    const std::string_view value = RecordClip::TextOf(marker._event.value);
    if (name == "RITM") {
        if (auto r = FindByKey(ValueResources::GetRitms(), value)) OrgRitmSystem::Play(r);
    } else if (name == "ACORD") {
        if (auto a = FindByKey(ValueResources::GetAccords(), value)) OrgAcordSystem::Play(a);
    } else if (name == "PAD") {
        if (auto p = FindByKey(ValueResources::GetPads(), value)) OrgPadSystem::Play(p);
    } else if (name == "KEYSCROLL") {
        if (const auto& scroll = GetSeams().setKeyboardScroll) scroll(ToFloat(value));
    } else if (name == "ACT") {
        if (value == "STOP" && OrgManager::instance) OrgManager::instance->Stop();
    } else if (name == "PITCH") {
        if (OrgRitmSystem* r = OrgRitmSystem::instance) {
            const float x = ToFloat(value);
            r->pitch = x;
            // Mirrors the pitch around 1: 1.2 gives 0.8, and 1 stays 1.
            r->pirchShifter = 1 - (x - 1);
            r->Refresh();
        }
    }
}

namespace {
std::string TimeText(float seconds) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", static_cast<double>(seconds));
    return at;
}
} // namespace

void OrgRecordManager::ApplySongTuning(const Event& e) {
    OrgTuning* tuning = OrgTuning::instance;
    if (!tuning) return;
    auto t = ParseTuning(RecordClip::TextOf(e.value));
    if (!t) {
        // The song plays on in the tuning it had; the file is not touched.
        const std::string why =
            "a \"TUNE\" event at " + TimeText(e.time) + " s is not used: " + t.Error().message;
        if (auto* log = Services().Find<platform::Log>())
            log->Warning(why);
        else
            GetWorld().Log(engine::LogLevel::Warning, why);
        return;
    }
    tuning->SongTuning(*t);
}

// Leaves the player: a song opened from "OnlinePage" goes back there, and any other, also one
// without a page, goes to the offline list.
void OrgRecordManager::BackToOrg() {
    Clear();
    Stop(false);
    if (fromPage && _lines)
        if (auto* a = _lines->GetComponent<engine::Animator>()) a->Play("Hide");
    if (OrgManager::instance) OrgManager::instance->ShowPlayerPannel();
    const Seams& seams = GetSeams();
    if (fromPage == "OnlinePage") {
        if (seams.showOnlinePage) seams.showOnlinePage();
    } else if (seams.goToOffline) {
        seams.goToOffline();
    }
}

// Leaves the player from an online song and may offer a rating first. Stop runs before Clear
// because it still needs the markers to let the near notes leave.
void OrgRecordManager::BackToOnlinePage() {
    const Seams& seams = GetSeams();
    if (seams.stopOnlinePageAutoRefresh) seams.stopOnlinePageAutoRefresh();
    Stop(false);
    Clear();
    const bool loggedIn = seams.isLogin && seams.isLogin();
    const int64_t me = seams.myAccountId ? seams.myAccountId() : 0;
    auto leave = [this] {
        const Seams& s = GetSeams();
        if (fromPage == "OnlinePage") {
            if (s.showOnlinePage) s.showOnlinePage();
        } else if (s.goToOffline) {
            s.goToOffline();
        }
    };
    // Only an online song of another player is rated: a local song has no id to rate.
    if (GameManager::level() >= 2 && loggedIn && currentClip.asOnlineClip && currentClip.accountId != me &&
        GetTime().time - setOnlineClipTime > 5 &&
        !SaveSystem::HasHey(SaveKeys::RateClip(currentClip.onlineClipId)) && seams.showRating) {
        // The elapsed time becomes hugely negative, so the 5 s test fails and this playback is not
        // offered for rating again.
        setOnlineClipTime = std::numeric_limits<float>::max();
        // Takes a copy of the callback, as it runs later, when the dialog is done.
        seams.showRating(currentClip, [s = seams.showOnlinePage] {
            if (s) s();
        });
        return;
    }
    leave();
}

// Asks first if there is a dialog to ask with, otherwise removes at once. If the file cannot be
// removed, the song and the page stay as they are.
void OrgRecordManager::RemoveClip() {
    const Seams& seams = GetSeams();
    auto remove = [this] {
        bool removed = RecordClip::RemoveInLocal(currentClip);
        // True only for a bare name without a folder, since filename() drops everything before the
        // last separator. An id that carries a path is not looked for in the song folder.
        if (!removed && !currentClip.localFileId.empty() &&
            std::filesystem::path(currentClip.localFileId).filename() == currentClip.localFileId) {
            // A fresh take holds its bare file name; its file is in the song folder.
            RecordClip saved;
            saved.localFileId = (RecordClip::LocalFolder() / currentClip.localFileId).string();
            removed = RecordClip::RemoveInLocal(saved);
            // The removal ran on a separate clip, so those listening to currentClip are told here.
            if (removed) currentClip.onDeleted.Raise();
        }
        if (!removed) {
            Toast(texts::removeFailed, 3);
            return;
        }
        Toast(texts::removed, 3);
        Clear();
        Stop(false);
        if (fromPage && _lines)
            if (auto* a = _lines->GetComponent<engine::Animator>()) a->Play("Hide");
        if (OrgManager::instance) OrgManager::instance->ShowPlayerPannel();
        const Seams& s = GetSeams();
        if (fromPage == "OnlinePage") {
            if (s.showOnlinePage) s.showOnlinePage();
        } else if (s.goToOffline) {
            s.goToOffline();
        }
    };
    if (seams.yesNoDialog)
        seams.yesNoDialog(texts::askRemove, remove);
    else
        remove();
}

// ---------------------------------------------------------------------------------------------
// Training mode

void OrgRecordManager::TrainingMode(bool mode) {
    // Switching on restarts the song from the beginning, with training already set when the first
    // note arrives. Switching off lets the song go on and makes the button usable again.
    OrgManager* org = OrgManager::instance;
    if (fromPage && !mode && org && org->trainingModeButton) org->trainingModeButton->interactable = true;
    training = mode;
    if (fromPage && mode) {
        Toast(texts::trainingOn, 3);
        StartRoutine(IEPlay(std::string("NONE"), true));
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI

void OrgRecordManager::StartImportedClip(RecordClip clip) {
    // Empties the lane before the clip is replaced, as the old markers belong to the old notes.
    Clear();
    // A fresh clip rather than the one in hand cleared: the old one's file name must not follow
    // the import, or the player page's remove button would delete that song.
    currentClip = std::move(clip);
    // An empty page name still counts as a page, so the player page opens, and going back leads to
    // the offline list.
    StartRoutine(IEPlay(std::string(), true));
}

// Plays the text held in midiFile and turns a failure into a toast for the player and a log line
// with the reason.
void OrgRecordManager::LoadMidiText() {
    if (auto r = PlayMidiText(midiFile); !r) {
        Toast(texts::midiUnreadable, 3);
        GetWorld().Log(engine::LogLevel::Warning, "MIDI text: " + r.Error().message);
    }
}

base::Result<void> OrgRecordManager::PlayMidiText(const std::string& text) {
    auto clip = MidiImport::FromMidiText(text);
    // Returned before anything is changed, so a bad text leaves the current song as it is.
    if (!clip) return clip.Error();
    StartImportedClip(*std::move(clip));
    return {};
}

base::Result<void> OrgRecordManager::PlayMidiFile(const std::filesystem::path& path) {
    // Reads with the reader's own size limit, so an oversized file fails here and not in the
    // parser.
    auto bytes = base::AtomicFile::ReadAll(path, formats::StandardMidiFile::MaxBytes);
    if (!bytes) return bytes.Error();
    // No range is given, so the part with the most notes on keys -5 to 55 is chosen.
    auto clip = MidiImport::FromStandardMidi(*bytes);
    if (!clip) return clip.Error();
    StartImportedClip(*std::move(clip));
    return {};
}

} // namespace navaz
