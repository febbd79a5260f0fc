#pragma once
// The tunings of the Persian modes, read from assets/tunings.json: which degrees of each mode
// sound koron or sori, and the models that say how deep (Vaziri's quarter tone, Farhat's
// measured neutral seconds). A preset becomes a Tuning on any of the twelve tonics, at a
// model's depths or the player's own.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "formats/Tuning.h"

namespace navaz {

struct TuningModel {
    std::string key;
    std::string name;
    float koron = 50; // cents under the natural
    float sori = 50;  // cents over the natural
    std::string source;
};

struct TuningPreset {
    std::string key;
    std::string name;
    int tonic = 0; // the usual tonic, a pitch class (0 = C)
    // Degrees in semitones above the tonic (0 … 11).
    std::vector<int> koron;
    std::vector<int> sori;
    bool Altered() const { return !koron.empty() || !sori.empty(); }
};

class TuningPresets {
  public:
    // The Persian names of the twelve pitch classes, C first.
    std::array<std::string, Tuning::PitchClasses> noteNames;
    std::vector<TuningModel> models;
    std::vector<TuningPreset> presets;

    // Refused as a whole, with a message naming the entry: a degree or tonic outside 0 … 11, a
    // degree both koron and sori, a depth outside 1 … 100 cents, a repeated key, not twelve names.
    static base::Result<TuningPresets> LoadFile(const std::filesystem::path& file);
    static base::Result<TuningPresets> LoadText(std::string_view text);

    const TuningPreset* Find(std::string_view key) const;
    const TuningModel* FindModel(std::string_view key) const;

    // The preset on `tonic` with koron `koronDepth` cents under and sori `soriDepth` over; named
    // as a player says it ("شور سل") with the model's name when the depths are a model's.
    Tuning Make(const TuningPreset& preset, int tonic, float koronDepth, float soriDepth) const;
    Tuning Make(const TuningPreset& preset, int tonic, const TuningModel& model) const {
        return Make(preset, tonic, model.koron, model.sori);
    }

    // A whole number in Persian digits, as a Persian label writes it.
    static std::string PersianNumber(int n);
};

} // namespace navaz
