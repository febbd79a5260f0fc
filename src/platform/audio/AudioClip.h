#pragma once
// A decoded sound: interleaved float samples, mono or stereo, at the file's own rate.
// Clips are immutable once made and shared (std::shared_ptr<const AudioClip>) between
// the sound pool, audio voices and the audio thread. Any thread may read a clip.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class AudioClip;

// The outcome of a decode: a clip, or a readable reason why there is none.
struct AudioClipResult {
    std::shared_ptr<const AudioClip> clip;
    std::string error;
    explicit operator bool() const { return clip != nullptr; }
};

class AudioClip {
  public:
    // Longest clip we agree to decode; a file that claims more is refused rather than
    // allowed to take gigabytes of memory.
    static constexpr double MaxSeconds = 300.0;

    // Decodes an Ogg Vorbis file (any thread; blocking).
    static AudioClipResult LoadOggFile(const std::filesystem::path& path);
    // Decodes Ogg Vorbis bytes held in memory; `name` appears in errors and in Name().
    static AudioClipResult DecodeOgg(std::span<const std::uint8_t> bytes, std::string name);
    // Wraps samples that are already decoded (generated tones, tests). Null when the
    // shape is invalid (no samples, channels not 1 or 2, rate out of range, size not a
    // multiple of the channels).
    static std::shared_ptr<AudioClip> FromInterleaved(std::vector<float> samples, int channels, int frequency,
                                                      std::string name);

    int Channels() const { return channels; }
    int Frequency() const { return frequency; }
    // Length in sample frames (one frame = one sample per channel).
    std::int64_t Samples() const { return frames; }
    double Length() const { return static_cast<double>(frames) / frequency; }
    const float* Data() const { return samples.data(); }
    const std::string& Name() const { return name; }

    // Number of audio-thread playbacks reading this clip. Written by the audio thread
    // only; the engine reads it to know when the clip's memory may be freed.
    mutable std::atomic<int> audioUsers{0};

    AudioClip(std::vector<float> samples, int channels, int frequency, std::string name);

  private:
    std::vector<float> samples;
    int channels = 1;
    int frequency = 48000;
    std::int64_t frames = 0;
    std::string name;
};

} // namespace platform
