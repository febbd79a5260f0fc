/*
 * Keeps a table of named parameters and sends each accepted change to the engine as a command.
 * Reads come from the table, so they give the clamped target even while the audio thread still
 * ramps towards it.
 */
#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioEngine.h"

#include <algorithm>

namespace platform {

AudioMixer::AudioMixer(AudioEngine& e) : engine(e) {
    // The 0.5 floor also keeps the renderer's division by PitchShifter away from zero.
    parameters.push_back({"Pitch", RhythmGroup, true, 1, 0.5f, 2});
    parameters.push_back({"PitchShifter", RhythmGroup, true, 1, 0.5f, 2});
    for (int g = 0; g < GroupCount; ++g)
        parameters.push_back({std::string(GroupNames[g]) + "Volume", g, false, 1, 0, 2});
}

bool AudioMixer::FindGroup(std::string_view name, AudioMixerGroup& group) const {
    for (int g = 0; g < GroupCount; ++g)
        if (GroupNames[g] == name) {
            group = Group(g);
            return true;
        }
    return false;
}

AudioMixerGroup AudioMixer::Group(int index) const {
    // An index out of range gives the nearest group: -1 is Master and 9 is Sfx.
    index = std::clamp(index, 0, GroupCount - 1);
    return {index, std::string(GroupNames[index])};
}

AudioMixer::Parameter* AudioMixer::Find(std::string_view name) {
    for (auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

const AudioMixer::Parameter* AudioMixer::Find(std::string_view name) const {
    return const_cast<AudioMixer*>(this)->Find(name);
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
    Parameter* p = Find(name);
    // std::clamp would let NaN through; an infinity passes this test and ends at a bound.
    if (!p || !(value == value)) return false; // NaN would poison the mix
    p->value = std::clamp(value, p->min, p->max);
    if (p->tempo) {
        SendTempo();
    } else {
        AudioCommand c;
        c.type = AudioCommandType::SetGroupVolume;
        c.group = p->group;
        c.a = p->value;
        engine.Send(c);
    }
    return true;
}

bool AudioMixer::GetFloat(std::string_view name, float& value) const {
    const Parameter* p = Find(name);
    if (!p) return false;
    value = p->value;
    return true;
}

bool AudioMixer::ClearFloat(std::string_view name) {
    return SetFloat(name, 1.0f);
}

std::vector<std::string> AudioMixer::ExposedParameters() const {
    std::vector<std::string> names;
    for (const auto& p : parameters)
        names.push_back(p.name);
    return names;
}

void AudioMixer::SendTempo() {
    AudioCommand c;
    c.type = AudioCommandType::SetGroupTempo;
    c.group = RhythmGroup;
    // Both lookups succeed because the constructor adds these names and nothing removes them. The
    // renderer needs the pair: with no bar clock to follow, Pitch 1.5 and PitchShifter 0.8
    // resample voices at 1.2, then a stretch of 1 / 0.8 = 1.25 brings the tempo to 1.5.
    c.a = Find("Pitch")->value;
    c.b = Find("PitchShifter")->value;
    engine.Send(c);
}

} // namespace platform
