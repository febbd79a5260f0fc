#pragma once
// A sound file written as it is rendered: 16-bit PCM WAV or Ogg Vorbis (libvorbisenc), stereo.
// Written beside its final name ("NAME.part") and renamed into place by Finish, so a failed or
// abandoned export never leaves half a file under the name the player sees. Not thread-safe;
// one thread writes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform {

class SoundFileWriter {
  public:
    enum class Format { Wav, OggVorbis };

    // The format named by the file's extension (.wav, .ogg), if it is one of these.
    static bool FormatOf(const std::filesystem::path& path, Format& format);

    SoundFileWriter();
    ~SoundFileWriter(); // abandons an unfinished file
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Vorbis quality -0.1 .. 1 (0.5 gave about 125 kbit/s for a keyboard song, stereo at 48 kHz).
    bool Open(const std::filesystem::path& path, Format format, int sampleRate, float quality = 0.5f);
    // Interleaved stereo floats, clamped to -1..1.
    bool Write(std::span<const float> interleaved);
    bool Finish();
    const std::string& Error() const { return error; }
    int64_t FramesWritten() const { return frames; }

  private:
    bool Fail(std::string message);
    bool WriteBytes(const void* data, size_t size);
    bool FlushOgg(bool all);
    void Abandon();

    struct Vorbis;
    std::unique_ptr<Vorbis> vorbis;
    std::FILE* file = nullptr;
    std::filesystem::path finalPath, partPath;
    Format format = Format::Wav;
    int rate = 48000;
    int64_t frames = 0;
    std::string error;
};

} // namespace platform
