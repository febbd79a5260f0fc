/*
 * Builds the complete WAV image in memory, header first and samples after, then writes it in one
 * go to a .part file and renames that over the target. Arguments and length are checked before any
 * file is created. A failure returns false and passes its reason through error, which may be null.
 */
#include "platform/audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace platform {

namespace {

void Put16(std::vector<char>& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}

void Put32(std::vector<char>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

} // namespace

bool WavWriter::WriteStereo16(const std::filesystem::path& path, std::span<const float> interleaved,
                              int sampleRate, std::string* error) {
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (sampleRate <= 0) return fail("invalid sample rate");
    // Counted in whole frames of 4 bytes, so an odd last float is left out: 9 floats give 4
    // frames, 16 data bytes and a RIFF size of 52.
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(interleaved.size() / 2) * 4;
    // Compared in 64 bits, so that 36 + dataBytes cannot wrap when narrowed to the 32-bit size
    // fields.
    if (dataBytes > 0xFFFFFFF0ull - 36) return fail("too long for a WAV file");

    std::vector<char> bytes;
    bytes.reserve(44 + static_cast<std::size_t>(dataBytes));
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    Put32(bytes, static_cast<std::uint32_t>(36 + dataBytes));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(bytes, 16);
    Put16(bytes, 1); // PCM
    Put16(bytes, 2);
    Put32(bytes, static_cast<std::uint32_t>(sampleRate));
    Put32(bytes, static_cast<std::uint32_t>(sampleRate) * 4);
    Put16(bytes, 4);
    Put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put32(bytes, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < (interleaved.size() / 2) * 2; ++i) {
        const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
        // Going through int16 keeps the two's complement bits: -1.0 becomes -32767, which is
        // 0x8001 and is stored as 01 80.
        Put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
    }

    auto temporary = path;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot write " + temporary.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return fail("cannot write " + temporary.string());
    }
    // The inner block has closed the stream by now, so its buffer is handed over before the
    // rename.
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return fail("cannot move " + temporary.string() + " into place");
    }
    return true;
}

} // namespace platform
