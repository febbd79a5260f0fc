/*
 * Decodes Ogg Vorbis into interleaved float samples and wraps them in a clip. LoadOggFile reads
 * the whole file into memory and passes it to DecodeOgg, where vorbisfile pulls the bytes through
 * the MemoryReader callbacks; shape and declared length are checked before the samples are
 * collected. A refusal there is a null clip with a message, while FromInterleaved applies the same
 * channel and rate limits and answers with a plain null.
 */
#include "platform/audio/AudioClip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// position stays between 0 and bytes.size(): SeekMemory refuses targets outside that range and
// ReadMemory advances only over bytes it copied. The unsigned subtraction in ReadMemory relies on
// this.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// Follows fread: the result counts whole items, not bytes. With size 1, count 4096 and 100 bytes
// left it copies 100 and returns 100; at the end it returns 0, which vorbisfile takes as end of
// data.
std::size_t ReadMemory(void* out, std::size_t size, std::size_t count, void* source) {
    auto& reader = *static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const std::size_t left = reader.bytes.size() - reader.position;
    const std::size_t items = std::min(count, left / size);
    if (items == 0) return 0;
    std::memcpy(out, reader.bytes.data() + reader.position, items * size);
    reader.position += items * size;
    return items;
}

// SEEK_SET keeps base at 0. A target equal to the size is allowed, because vorbisfile seeks to the
// end to learn the length; a refused seek returns -1 and leaves position as it was.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(reader.position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(reader.bytes.size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(reader.bytes.size())) return -1;
    reader.position = static_cast<std::size_t>(target);
    return 0;
}

long TellMemory(void* source) {
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

std::string VorbisError(int code) {
    switch (code) {
    case OV_ENOTVORBIS:
        return "not an Ogg Vorbis stream";
    case OV_EBADHEADER:
        return "damaged Vorbis header";
    case OV_EVERSION:
        return "unsupported Vorbis version";
    case OV_EREAD:
        return "read error";
    case OV_EFAULT:
        return "decoder fault";
    case OV_HOLE:
        return "gap in the stream (damaged data)";
    case OV_EBADLINK:
        return "damaged stream link";
    default:
        return "decode error " + std::to_string(code);
    }
}

} // namespace

// samples is declared before frames, so it is already filled when its size is read; samplesIn has
// been moved from by then. channelsIn must not be 0, as it divides here: 960 stereo samples give
// 480 frames.
AudioClip::AudioClip(std::vector<float> samplesIn, int channelsIn, int frequencyIn, std::string nameIn)
    : samples(std::move(samplesIn)), channels(channelsIn), frequency(frequencyIn),
      frames(static_cast<std::int64_t>(samples.size()) / channelsIn), name(std::move(nameIn)) {}

std::shared_ptr<AudioClip> AudioClip::FromInterleaved(std::vector<float> samples, int channels, int frequency,
                                                      std::string name) {
    if (channels < 1 || channels > 2 || frequency < 8000 || frequency > 192000) return nullptr;
    // A partial last frame is refused: 5 samples in stereo leave one without its partner.
    if (samples.empty() || samples.size() % static_cast<std::size_t>(channels) != 0) return nullptr;
    return std::make_shared<AudioClip>(std::move(samples), channels, frequency, std::move(name));
}

AudioClipResult AudioClip::LoadOggFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {nullptr, "cannot open sound file " + path.string() + ": " + ec.message()};
    // Compressed Vorbis is far smaller than its decoded form, so this bound is generous.
    if (size > 64u * 1024u * 1024u) return {nullptr, "sound file too large: " + path.string()};
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Fails too if the file shrank after its size was taken, since read must fill the whole
    // buffer.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {nullptr, "cannot read sound file " + path.string()};
    return DecodeOgg(bytes, path.string());
}

AudioClipResult AudioClip::DecodeOgg(std::span<const std::uint8_t> bytes, std::string name) {
    MemoryReader reader{bytes, 0};
    // No close callback: the reader lives on this stack and the bytes belong to the caller, so
    // there is nothing for ov_clear to close.
    ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File file;
    if (int rc = ov_open_callbacks(&reader, &file, nullptr, 0, callbacks); rc < 0)
        return {nullptr, name + ": " + VorbisError(rc)};

    // Made only after a successful open, as a failed one leaves nothing to clear. Every return
    // below then frees the decoder, and reader and file outlive the closer because they are
    // declared first.
    struct Closer {
        OggVorbis_File* f;
        ~Closer() { ov_clear(f); }
    } closer{&file};

    const vorbis_info* info = ov_info(&file, -1);
    if (!info) return {nullptr, name + ": no stream information"};
    const int channels = info->channels;
    const int frequency = static_cast<int>(info->rate);
    if (channels < 1 || channels > 2)
        return {nullptr,
                name + ": " + std::to_string(channels) + " channels (only mono and stereo are played)"};
    if (frequency < 8000 || frequency > 192000)
        return {nullptr, name + ": unusable sample rate " + std::to_string(frequency)};
    // Chained streams may change shape mid-file; we only accept one shape throughout.
    if (ov_streams(&file) != 1) return {nullptr, name + ": chained Ogg streams are not supported"};

    // At 48000 Hz the bound is 300 * 48000 = 14,400,000 frames.
    const auto maxFrames = static_cast<std::int64_t>(MaxSeconds * frequency);
    // A negative result means the total is unknown; it passes the test below and skips the
    // reserve, leaving the bound to the check inside the loop.
    const ogg_int64_t declared = ov_pcm_total(&file, -1);
    if (declared > maxFrames)
        return {nullptr, name + ": longer than " + std::to_string(int(MaxSeconds)) + " seconds"};

    std::vector<float> samples;
    if (declared > 0) samples.reserve(static_cast<std::size_t>(declared) * channels);
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Hands back at most 4096 frames per call, one array per channel, in memory the decoder
        // owns and reuses. A hole in the data is a negative result and refuses the whole clip
        // instead of being skipped.
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got == 0) break;
        if (got < 0) return {nullptr, name + ": " + VorbisError(static_cast<int>(got))};
        // Tested before appending, so samples stays within the bound even if the declared length
        // was too small.
        if (static_cast<std::int64_t>(samples.size() / channels) + got > maxFrames)
            return {nullptr, name + ": longer than " + std::to_string(int(MaxSeconds)) + " seconds"};
        // Interleaves the channel arrays: two stereo frames become pcm[0][0], pcm[1][0],
        // pcm[0][1], pcm[1][1].
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                samples.push_back(pcm[c][i]);
    }
    if (samples.empty()) return {nullptr, name + ": no audio in the stream"};
    return {std::make_shared<AudioClip>(std::move(samples), channels, frequency, std::move(name)), {}};
}

} // namespace platform
