/*
 * Generates sine tones and encodes interleaved float samples as an Ogg Vorbis file. Samples go
 * through libvorbis analysis, which yields blocks and then packets; libogg gathers the packets
 * into pages, and the pages are written to disk. The three header packets must go in ahead of the
 * audio, and a zero-length submission ends the stream. A failure returns false and gives its
 * reason only if the caller passed a string for it.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

namespace audiotest {

std::vector<float> Sine(double frequency, double seconds, float amplitude, int sampleRate, double phase) {
    std::vector<float> out(static_cast<std::size_t>(std::llround(seconds * sampleRate)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude *
                 static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / sampleRate + phase));
    return out;
}

bool WriteOgg(const std::filesystem::path& path, const std::vector<float>& pcm, int channels, int sampleRate,
              std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot create " + path.string();
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, sampleRate, 0.6f) != 0) {
        vorbis_info_clear(&vi);
        if (error) *error = "vorbis_encode_init_vbr failed";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    const auto writePage = [&] {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    // Flushing forces the headers out even though their pages are not full, because Vorbis audio
    // has to begin on a fresh page.
    while (ogg_stream_flush(&os, &page) != 0)
        writePage();

    const long frames = static_cast<long>(pcm.size() / channels);
    long done = 0;
    bool eos = false;
    while (!eos) {
        // 12000 frames go in as eleven chunks of 1024 and one of 736; the round after that has n =
        // 0.
        const long n = std::min<long>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = pcm[(done + i) * channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // Zero tells libvorbis that the input is over, so it drains what it still holds and
            // marks the last packet as end of stream.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    writePage();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // If no end-of-stream page came out above, the remainder is flushed here and the loop ends
        // instead of submitting zero again.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0)
                writePage();
            eos = true;
        }
    }
    // The block refers to the dsp state and the dsp state to the info, so they are cleared in that
    // order.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (!out) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace audiotest
