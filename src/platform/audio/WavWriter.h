#pragma once
// Writes rendered audio as a RIFF/WAVE file (16-bit PCM), for export and for listening
// to what the offline device produced.

#include <filesystem>
#include <span>
#include <string>

namespace platform {

class WavWriter {
  public:
    // Interleaved stereo floats, clamped to −1..1. The file is written beside its final
    // name and renamed into place, so a failed export never leaves half a file behind.
    static bool WriteStereo16(const std::filesystem::path& path, std::span<const float> interleaved,
                              int sampleRate, std::string* error = nullptr);
};

} // namespace platform
