#pragma once
// The keys' tuning: twelve offsets in cents, one per pitch class, applied to every key voice at
// its press and to the notes sounding when it changes (they glide over 5 ms). The player's own
// tuning, the depths of koron and sori and four stored tunings are kept in the save store; a
// song being played brings its own ("TUNE" events) and the player's comes back when it ends.
//
// One per scene, on the keyboard's node, published as `instance`. Main thread only.
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "formats/Tuning.h"

namespace navaz {

class TuningPresets;

class OrgTuning : public engine::Component {
  public:
    enum class Accidental { Natural, Koron, Sori };
    static constexpr int Slots = 4;
    static constexpr float DefaultDepth = 50;
    static constexpr float MinDepth = 10, MaxDepth = 100;

    static OrgTuning* instance;

    // Scene-configured: the presets read from assets (null: only equal temperament and the strip).
    const TuningPresets* presets = nullptr;

    // Raised after every change of what the keys sound (the strip redraws).
    engine::Event<> onChanged;

    void OnCreate() override;
    void OnDestroy() override;

    // What the keys sound now: the base tuning with the pitch classes held koron (Alt) on top.
    const Tuning& Current() const { return sounding; }
    // The tuning the strip edits (without the held pitch classes).
    const Tuning& Base() const { return base; }
    double Rate(int pitchClass) const { return sounding.Rate(pitchClass); }

    // Sets the keys' tuning: sounding notes retune, the recorder hears of it, and, unless a song
    // is playing, it is saved as the player's own.
    void Apply(const Tuning& tuning);
    // The strip's toggle: natural → koron → sori → natural, at the player's depths.
    void Toggle(int pitchClass);
    void Set(int pitchClass, Accidental accidental);
    Accidental StateOf(int pitchClass) const;

    // The depths the strip and the presets use, 10 … 100 cents; saved.
    float KoronDepth() const { return koronDepth; }
    float SoriDepth() const { return soriDepth; }
    void SetDepths(float koron, float sori);

    // A preset of the presets file on a tonic, at the player's depths.
    bool ApplyPreset(const std::string& presetKey, int tonic);
    // The computer keyboard's modifier: while held, this pitch class sounds koron. Counted, so
    // two keys of one pitch class held with it release it once both are up.
    void HoldKoron(int pitchClass);
    void ReleaseKoron(int pitchClass);

    // The player's four stored tunings.
    bool HasSlot(int slot) const;
    Tuning Slot(int slot) const;
    void StoreSlot(int slot);
    bool RecallSlot(int slot);

    // The song player: a song sounds in its own tuning (equal temperament until its first
    // "TUNE"), never saved; the player's comes back at the end.
    void BeginSong();
    void SongTuning(const Tuning& tuning);
    void EndSong();
    bool InSong() const { return inSong; }

    // The Persian name of a pitch class ("دو", "دو♯" …), from the presets, or the built-in one.
    std::string NoteName(int pitchClass) const;

  private:
    void Sound();
    void Load();
    void Save() const;

    Tuning base, sounding, own;
    std::array<int, Tuning::PitchClasses> held{};
    float koronDepth = DefaultDepth, soriDepth = DefaultDepth;
    bool inSong = false;
};

} // namespace navaz
