/*
 * Turns interleaved stereo floats into a file on disk, either as 16-bit PCM or through libvorbis
 * and libogg. Open creates the .part file and writes the headers, Write converts and appends one
 * block at a time, and Finish completes the stream, closes the file and renames it. Output goes
 * through WriteBytes; an error there reaches Fail, which keeps the first message and drops both
 * encoder and file. With the file gone, Write returns false until Open is called again.
 */
#include "platform/audio/SoundFileWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {

// Encoder state, allocated only for Ogg output. The destructor clears nothing until started is
// true, so an exit halfway through setup has to clear what it initialised.
struct SoundFileWriter::Vorbis {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool started = false;
    ~Vorbis() {
        if (!started) return;
        // The reverse of the setup order: block and dsp go before the info they were built on.
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

namespace {

// Lowest byte first, as RIFF wants: 48000 (0xBB80) in two bytes becomes 80 BB.
void Le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavHeader(int rate, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    h.reserve(44);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples; one
    // second at 48 kHz gives 192000 + 36 = 192036.
    Le(h, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    Le(h, 16, 4);
    Le(h, 1, 2); // PCM
    Le(h, 2, 2); // stereo
    Le(h, static_cast<uint32_t>(rate), 4);
    Le(h, static_cast<uint32_t>(rate) * 4, 4);
    Le(h, 4, 2);
    Le(h, 16, 2);
    tag("data");
    Le(h, dataBytes, 4);
    return h;
}

} // namespace

SoundFileWriter::SoundFileWriter() = default;

SoundFileWriter::~SoundFileWriter() {
    Abandon();
}

// Case is ignored, so Song.OGG counts as Vorbis; out stays untouched when the result is false.
bool SoundFileWriter::FormatOf(const std::filesystem::path& path, Format& out) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".wav")
        out = Format::Wav;
    else if (ext == ".ogg" || ext == ".oga")
        out = Format::OggVorbis;
    else
        return false;
    return true;
}

bool SoundFileWriter::Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    Abandon();
    return false;
}

void SoundFileWriter::Abandon() {
    vorbis.reset();
    if (file) {
        std::fclose(file);
        file = nullptr;
        std::error_code ec;
        std::filesystem::remove(partPath, ec);
    }
}

bool SoundFileWriter::WriteBytes(const void* data, size_t size) {
    if (!file) return false;
    if (size && std::fwrite(data, 1, size, file) != size)
        return Fail(partPath.string() + ": " + std::strerror(errno ? errno : EIO));
    return true;
}

bool SoundFileWriter::Open(const std::filesystem::path& path, Format f, int sampleRate, float quality) {
    Abandon();
    error.clear();
    frames = 0;
    finalPath = path;
    partPath = path;
    partPath += ".part";
    format = f;
    rate = sampleRate;
    file = std::fopen(partPath.c_str(), "wb");
    if (!file) return Fail(partPath.string() + ": " + std::strerror(errno));
    if (format == Format::Wav) {
        const auto h = WavHeader(rate, 0); // sizes filled in by Finish
        return WriteBytes(h.data(), h.size());
    }
    vorbis = std::make_unique<Vorbis>();
    Vorbis& v = *vorbis;
    vorbis_info_init(&v.info);
    if (vorbis_encode_init_vbr(&v.info, 2, rate, std::clamp(quality, -0.1f, 1.f)) != 0) {
        // started is still false here, so the destructor would skip info; it is cleared by hand.
        vorbis_info_clear(&v.info);
        vorbis.reset();
        return Fail("the Vorbis encoder refuses stereo at " + std::to_string(rate) + " Hz");
    }
    vorbis_comment_init(&v.comment);
    vorbis_comment_add_tag(&v.comment, "ENCODER", "Navaz");
    vorbis_analysis_init(&v.dsp, &v.info);
    vorbis_block_init(&v.dsp, &v.block);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ogg_stream_init(&v.stream, std::rand());
    v.started = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&v.dsp, &v.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&v.stream, &header);
    ogg_stream_packetin(&v.stream, &comments);
    ogg_stream_packetin(&v.stream, &codebooks);
    ogg_page page;
    // Flush, not pageout: it forces the header packets out even on a partly filled page, so the
    // audio begins on a fresh one as Ogg Vorbis requires.
    while (ogg_stream_flush(&v.stream, &page))
        if (!WriteBytes(page.header, page.header_len) || !WriteBytes(page.body, page.body_len)) return false;
    return true;
}

// Drains what the encoder has ready. With all false, pages go out once libogg considers them full
// and the rest waits for a later call; with all true, partly filled pages are written too. A
// failed WriteBytes has already destroyed the encoder, so v must not be touched after it.
bool SoundFileWriter::FlushOgg(bool all) {
    Vorbis& v = *vorbis;
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&v.dsp, &v.block) == 1) {
        vorbis_analysis(&v.block, nullptr);
        vorbis_bitrate_addblock(&v.block);
        while (vorbis_bitrate_flushpacket(&v.dsp, &packet)) {
            ogg_stream_packetin(&v.stream, &packet);
            while (all ? ogg_stream_flush(&v.stream, &page) : ogg_stream_pageout(&v.stream, &page))
                if (!WriteBytes(page.header, page.header_len) || !WriteBytes(page.body, page.body_len))
                    return false;
        }
    }
    if (all)
        while (ogg_stream_flush(&v.stream, &page))
            if (!WriteBytes(page.header, page.header_len) || !WriteBytes(page.body, page.body_len))
                return false;
    return true;
}

bool SoundFileWriter::Write(std::span<const float> interleaved) {
    if (!file) return false;
    // A lone trailing sample is dropped: 5 floats make 2 frames.
    const size_t n = interleaved.size() / 2;
    if (format == Format::Wav) {
        // The sizes in the header are 32-bit, so at 4 bytes a frame the limit is 1073741812
        // frames; checked before the block is converted or counted.
        if (frames + static_cast<int64_t>(n) > (int64_t(0xFFFFFFFF) - 44) / 4)
            return Fail("longer than a WAV file holds");
        std::vector<int16_t> pcm(n * 2);
        for (size_t i = 0; i < n * 2; ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(interleaved[i], -1.f, 1.f) * 32767.f));
        frames += static_cast<int64_t>(n);
        return WriteBytes(pcm.data(), pcm.size() * sizeof(int16_t));
    }
    // Reporting 0 frames to libvorbis means end of stream, so an empty block must stop here.
    if (n == 0) return true;
    float** buffer = vorbis_analysis_buffer(&vorbis->dsp, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
        buffer[0][i] = std::clamp(interleaved[2 * i], -1.f, 1.f);
        buffer[1][i] = std::clamp(interleaved[2 * i + 1], -1.f, 1.f);
    }
    vorbis_analysis_wrote(&vorbis->dsp, static_cast<int>(n));
    frames += static_cast<int64_t>(n);
    return FlushOgg(false);
}

bool SoundFileWriter::Finish() {
    if (!file) return Fail(error.empty() ? "nothing to finish" : error);
    if (format == Format::Wav) {
        // The frame count is final now, so a header of the same 44 bytes with the real sizes
        // replaces the one from Open.
        const auto h = WavHeader(rate, static_cast<uint32_t>(frames * 4));
        if (std::fseek(file, 0, SEEK_SET) != 0) return Fail(partPath.string() + ": cannot seek");
        if (!WriteBytes(h.data(), h.size())) return false;
    } else {
        vorbis_analysis_wrote(&vorbis->dsp, 0); // end of stream
        if (!FlushOgg(true)) return false;
        vorbis.reset();
    }
    const bool flushed = std::fflush(file) == 0;
    // Closed even when the flush failed. The handle is then nulled so that Abandon cannot close it
    // twice, which is also why the .part file is removed by hand below.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed || !closed) {
        std::error_code ec;
        std::filesystem::remove(partPath, ec);
        return Fail(partPath.string() + ": the file could not be written to the end");
    }
    std::error_code ec;
    std::filesystem::rename(partPath, finalPath, ec);
    if (ec) {
        std::filesystem::remove(partPath, ec);
        return Fail(finalPath.string() + ": " + ec.message());
    }
    return true;
}

} // namespace platform
