/*
 * Checks that a Picture reaches a PNG file byte for byte and that a failed save gives a reason.
 * The first test saves four pixels and reads them back through SDL_image; the second tries
 * pictures and paths that cannot be saved.
 */
#include "platform/Picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/TempDir.h"

using platform::Picture;

// The file must hold the pixels as given: a swapped channel order (RGBA written as ARGB) would
// turn every screenshot's colours.
TEST(Picture, WritesItsPixelsToPngAsTheyAre) {
    TempDir dir;
    Picture p;
    p.width = 2;
    p.height = 2;
    p.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    // Four bytes per pixel, top row first: (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. Counted
    // from the bottom, row 1 of 2 is the top one, so (0, 1) starts at byte 0.
    EXPECT_EQ(p.At(1, 1), (Picture::Rgba{10, 20, 30, 128}));
    EXPECT_EQ(p.AtFromBottom(0, 1), (Picture::Rgba{255, 0, 0, 255}));
    // The test does not create shots, so SavePng has to make the folder.
    const auto file = dir.path / "shots" / "two-by-two.png";
    std::string error;
    ASSERT_TRUE(p.SavePng(file, &error)) << error;

    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(back);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, 2);
    ASSERT_EQ(rgba->h, 2);
    for (int y = 0; y < 2; ++y) {
        // Rows are stepped by pitch, since SDL may pad them beyond the 8 bytes in use.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(row[x], p.pixels[size_t(y) * 8 + size_t(x)]) << "row " << y << " byte " << x;
    }
    SDL_FreeSurface(rgba);
}

TEST(Picture, RefusesWhatCannotBeWrittenWithAReason) {
    TempDir dir;
    Picture mismatched;
    mismatched.width = 4;
    mismatched.height = 4;
    // A 4 by 4 picture needs 64 bytes.
    mismatched.pixels.resize(10);
    Picture fine;
    fine.width = fine.height = 1;
    fine.pixels = {1, 2, 3, 4};
    // A file where a folder should be: the PNG cannot be created below it.
    { std::ofstream(dir.path / "file") << "x"; }
    struct Case {
        const Picture& picture;
        std::filesystem::path file;
    } cases[] = {
        {Picture{}, dir.path / "empty.png"},
        {mismatched, dir.path / "mismatched.png"},
        {fine, dir.path / "file" / "below.png"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(c.picture.SavePng(c.file, &error)) << c.file;
        EXPECT_FALSE(error.empty()) << c.file;
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.file;
    }
}
