#pragma once
// A painted frame as plain pixels, for tests and screenshots: 8-bit RGBA, rows from the top,
// no padding. Whatever renderer painted it, this is what leaves the platform. Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct Picture {
    struct Rgba {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Rgba&) const = default;
    };

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes

    // x from the left, y from the top; both inside the picture.
    Rgba At(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // y from the bottom, as the engine's screen points count.
    Rgba AtFromBottom(int x, int y) const { return At(x, height - 1 - y); }

    // Through the platform's image library; false, with the reason in `error`, when it could
    // not be written. Makes the file's folder when missing.
    bool SavePng(const std::filesystem::path& file, std::string* error = nullptr) const;
};

} // namespace platform
