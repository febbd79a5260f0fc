#pragma once
// Test and bench fixtures: writes generated sound as Ogg Vorbis (libvorbisenc), so the
// audio tests never depend on the packaged sound files.

#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

// Interleaved float samples; false (with a reason) when encoding or writing failed.
bool WriteOgg(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
              int sampleRate, std::string* error = nullptr);

// amplitude × sin(2π f t + phase) for `seconds`, mono.
std::vector<float> Sine(double frequency, double seconds, float amplitude, int sampleRate = 48000,
                        double phase = 0);

} // namespace audiotest
