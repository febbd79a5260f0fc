/*
 * Turns a JSON text of tunings into checked models and presets, and builds a Tuning from one of
 * them. LoadFile only reads the bytes and hands them to LoadText, which checks every entry before
 * keeping it and returns at the first fault, so a caller gets a full set or an error. Make relies
 * on those checks: it uses the degrees as stored and finds a model's name by comparing depths that
 * loading rounded in the same way.
 */
#include "persistence/TuningPresets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace navaz {

namespace {

using nlohmann::json;

base::Error Refused(const std::string& where, const std::string& what) {
    return {base::ErrorKind::Malformed, "tunings refused: " + where + ": " + what};
}

} // namespace

base::Result<TuningPresets> TuningPresets::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return base::Error{base::ErrorKind::Io, "tunings: cannot read " + file.string()};
    std::ostringstream s;
    // An empty file opens without error and leaves this text empty, so it is refused by LoadText
    // as malformed, not reported as an Io error.
    s << in.rdbuf();
    return LoadText(s.str());
}

base::Result<TuningPresets> TuningPresets::LoadText(std::string_view text) {
    // With exceptions turned off, a syntax error gives a discarded value. The object test has to
    // come before the value() calls below, which throw on anything that is not an object.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return Refused("the file", "is not a JSON object");
    TuningPresets out;

    // value() returns a copy, which this reference keeps alive. A missing entry becomes null,
    // fails the array test and is refused like a wrong one.
    const json& names = root.value("noteNames", json());
    if (!names.is_array() || names.size() != Tuning::PitchClasses)
        return Refused("noteNames", "twelve names expected");
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].is_string() || names[i].get<std::string>().empty())
            return Refused("noteNames[" + std::to_string(i) + "]", "is not a name");
        out.noteNames[i] = names[i].get<std::string>();
    }

    // Gives the member only when it is a non-empty string, else null, so the get calls after a
    // successful test cannot meet a missing field or another type.
    auto text_of = [](const json& o, const char* name) -> const json* {
        auto it = o.find(name);
        return it != o.end() && it->is_string() && !it->get<std::string>().empty() ? &*it : nullptr;
    };

    const json& models = root.value("models", json());
    if (!models.is_array() || models.empty()) return Refused("models", "a list of models expected");
    std::set<std::string> keys;
    for (size_t i = 0; i < models.size(); ++i) {
        const json& m = models[i];
        const std::string where = "models[" + std::to_string(i) + "]";
        if (!m.is_object() || !text_of(m, "key") || !text_of(m, "name"))
            return Refused(where, "needs a \"key\" and a \"name\"");
        TuningModel model;
        model.key = m["key"].get<std::string>();
        model.name = m["name"].get<std::string>();
        model.source = m.value("source", std::string());
        // Both depths are required, so the defaults of TuningModel never survive loading. The
        // range is tested on the number as written, before rounding.
        for (auto [field, target] : {std::pair{"koron", &model.koron}, std::pair{"sori", &model.sori}}) {
            auto it = m.find(field);
            if (it == m.end() || !it->is_number() || it->get<double>() < 1 ||
                it->get<double>() > Tuning::MaxCents)
                return Refused(where + " \"" + model.key + "\"",
                               std::string("\"") + field + "\" must be 1 … 100 cents");
            *target = Tuning::Round(it->get<float>());
        }
        // insert reports false when the key is already in the set. This must come before the move
        // below, which empties model.key.
        if (!keys.insert(model.key).second) return Refused(where, "the key \"" + model.key + "\" repeats");
        out.models.push_back(std::move(model));
    }

    const json& presets = root.value("presets", json());
    if (!presets.is_array() || presets.empty()) return Refused("presets", "a list of presets expected");
    // Keys are unique within each list only: a preset may have the same key as a model.
    keys.clear();
    for (size_t i = 0; i < presets.size(); ++i) {
        const json& p = presets[i];
        const std::string where = "presets[" + std::to_string(i) + "]";
        if (!p.is_object() || !text_of(p, "key") || !text_of(p, "name"))
            return Refused(where, "needs a \"key\" and a \"name\"");
        TuningPreset preset;
        preset.key = p["key"].get<std::string>();
        preset.name = p["name"].get<std::string>();
        const std::string named = where + " \"" + preset.key + "\"";
        const json& tonic = p.value("tonic", json());
        if (!tonic.is_number_integer() || tonic.get<int>() < 0 || tonic.get<int>() >= Tuning::PitchClasses)
            return Refused(named, "\"tonic\" must be a pitch class 0 … 11");
        preset.tonic = tonic.get<int>();
        for (auto [field, target] : {std::pair{"koron", &preset.koron}, std::pair{"sori", &preset.sori}}) {
            // A missing list means no such degrees and is accepted, while a present value of
            // another type, null included, is refused.
            const json& list = p.value(field, json::array());
            if (!list.is_array()) return Refused(named, std::string("\"") + field + "\" is not a list");
            for (const json& d : list) {
                if (!d.is_number_integer() || d.get<int>() < 0 || d.get<int>() >= Tuning::PitchClasses)
                    return Refused(named, std::string("a degree of \"") + field + "\" is not 0 … 11");
                if (std::find(target->begin(), target->end(), d.get<int>()) != target->end())
                    return Refused(named, std::string("a degree of \"") + field + "\" repeats");
                target->push_back(d.get<int>());
            }
        }
        // Make gives each pitch class one offset and writes sori after koron, so a degree in both
        // lists would silently lose its koron.
        for (int d : preset.koron)
            if (std::find(preset.sori.begin(), preset.sori.end(), d) != preset.sori.end())
                return Refused(named, "degree " + std::to_string(d) + " is both koron and sori");
        if (!keys.insert(preset.key).second) return Refused(where, "the key \"" + preset.key + "\" repeats");
        out.presets.push_back(std::move(preset));
    }
    return out;
}

// Each ASCII digit becomes two UTF-8 bytes, 0xDB and then 0xB0 plus the digit: 50 gives DB B5 DB
// B0. A minus sign passes through unchanged.
std::string TuningPresets::PersianNumber(int n) {
    std::string out;
    for (char c : std::to_string(n)) {
        if (c >= '0' && c <= '9') { // U+06F0 … U+06F9
            out += static_cast<char>(0xDB);
            out += static_cast<char>(0xB0 + (c - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The result points into presets, so it is valid only while this object lives and that list is not
// changed.
const TuningPreset* TuningPresets::Find(std::string_view key) const {
    for (const TuningPreset& p : presets)
        if (p.key == key) return &p;
    return nullptr;
}

const TuningModel* TuningPresets::FindModel(std::string_view key) const {
    for (const TuningModel& m : models)
        if (m.key == key) return &m;
    return nullptr;
}

// Degrees count from the tonic, so they are shifted and wrapped to index cents by pitch class:
// degree 8 on tonic 7 is 15, which lands on 3. Koron is stored negative and sori positive.
Tuning TuningPresets::Make(const TuningPreset& preset, int tonic, float koronDepth, float soriDepth) const {
    Tuning t;
    tonic = Tuning::Wrap(tonic);
    const float koron = Tuning::Round(std::clamp(koronDepth, 0.f, Tuning::MaxCents));
    const float sori = Tuning::Round(std::clamp(soriDepth, 0.f, Tuning::MaxCents));
    for (int d : preset.koron)
        t.cents[static_cast<size_t>(Tuning::Wrap(tonic + d))] = -koron;
    for (int d : preset.sori)
        t.cents[static_cast<size_t>(Tuning::Wrap(tonic + d))] = sori;
    t.name = preset.name;
    if (!preset.Altered()) return t; // equal temperament and Mahur: one tuning on every tonic
    t.name += " " + noteNames[static_cast<size_t>(tonic)];
    // Degree 0 is the tonic itself; when it is altered, the spoken name of the tonic carries the
    // alteration too.
    if (std::find(preset.koron.begin(), preset.koron.end(), 0) != preset.koron.end()) t.name += " کرن";
    if (std::find(preset.sori.begin(), preset.sori.end(), 0) != preset.sori.end()) t.name += " سری";
    const TuningModel* model = nullptr;
    // Exact float comparison works because LoadText passes model depths through the same
    // Tuning::Round. Both depths must match, and the last of several equal models gives the name.
    for (const TuningModel& m : models)
        if (m.koron == koron && m.sori == sori) model = &m;
    if (model)
        t.name += " (" + model->name + ")";
    else
        t.name += " (کرن " + PersianNumber(static_cast<int>(std::lround(koron))) + ")";
    return t;
}

} // namespace navaz
