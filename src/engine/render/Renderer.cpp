/*
 * Counts UTF-8 code points by skipping continuation bytes, so a two-byte "é" at size 20 measures
 * 10, not 20.
 */
#include "engine/render/Renderer.h"

namespace engine::render {

float ApproximateTextMetrics::Width(std::string_view text, float size, bool) {
    size_t codePoints = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++codePoints;
    return static_cast<float>(codePoints) * size * 0.5f;
}

} // namespace engine::render
