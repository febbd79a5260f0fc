/*
 * Checks a picture's size against its pixels and writes it as a PNG through SDL_image, reporting
 * failure as false plus an optional reason.
 */
#include "platform/Picture.h"

#include <SDL.h>
#include <SDL_image.h>

namespace platform {

bool Picture::SavePng(const std::filesystem::path& file, std::string* error) const {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // Widening to size_t before multiplying keeps a large product from overflowing int; a 2x3
    // picture needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4)
        return fail("the picture is empty or its pixels do not match its size");
    std::error_code ec;
    // A failure lands in ec instead of throwing; if the folder is still missing, the save below
    // fails and gives the reason.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // SDL only reads the pixels here; the surface borrows them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), width,
                                                              height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return fail(SDL_GetError());
    const bool written = IMG_SavePNG(surface, file.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!written) return fail("cannot write " + file.string() + ": " + IMG_GetError());
    return true;
}

} // namespace platform
