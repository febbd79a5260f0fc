/*
 * Checks the packer that hands out places on a fixed sheet. One test adds and removes random sizes
 * and compares each new place with the live ones; the other fills a sheet, empties it and expects
 * the whole area back.
 */
#include "platform/ShelfPacker.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Placed {
    platform::ShelfPacker::Place place;
    int w, h;
};

// Strict comparisons let neighbours touch: a place 30 wide at x 0 and another at x 30 give 30 <
// 30, so no overlap.
bool Overlap(const Placed& a, const Placed& b) {
    return a.place.x < b.place.x + b.w && b.place.x < a.place.x + a.w && a.place.y < b.place.y + b.h &&
           b.place.y < a.place.y + a.h;
}

TEST(ShelfPacker, LivePlacesNeverOverlapAndStayOnTheSheetThroughChurn) {
    // Lines of text of mixed sizes come and go, as labels and timers do.
    platform::ShelfPacker packer(512, 256);
    // The fixed seed repeats the same steps on every run, so a failing step can be replayed.
    std::mt19937 random(7);
    std::vector<Placed> live;
    int refused = 0;
    for (int step = 0; step < 5000; ++step) {
        // The empty check comes first because the index is taken modulo live.size(). About one
        // step in three removes, so the sheet tends to fill.
        if (!live.empty() && random() % 3 == 0) {
            const size_t i = random() % live.size();
            packer.Remove(live[i].place);
            live.erase(live.begin() + static_cast<long>(i));
            continue;
        }
        const int w = 10 + static_cast<int>(random() % 200), h = 12 + static_cast<int>(random() % 40);
        auto place = packer.Add(w, h);
        if (!place) {
            ++refused;
            continue;
        }
        const Placed p{*place, w, h};
        ASSERT_GE(p.place.x, 0);
        ASSERT_GE(p.place.y, 0);
        ASSERT_LE(p.place.x + w, 512);
        ASSERT_LE(p.place.y + h, 256);
        for (const Placed& other : live)
            ASSERT_FALSE(Overlap(p, other)) << "step " << step;
        live.push_back(p);
        ASSERT_EQ(packer.Count(), static_cast<int>(live.size()));
    }
    EXPECT_GT(refused, 0) << "the sheet was full at times";
    EXPECT_GT(live.size(), 5u);
}

TEST(ShelfPacker, AnEmptiedSheetTakesWhatFitsAgainAndTooBigIsRefused) {
    platform::ShelfPacker packer(100, 100);
    std::vector<platform::ShelfPacker::Place> places;
    while (auto p = packer.Add(30, 30))
        places.push_back(*p);
    EXPECT_EQ(places.size(), 9u); // three shelves of three
    EXPECT_FALSE(packer.Add(30, 30));
    for (const auto& p : places)
        packer.Remove(p);
    EXPECT_EQ(packer.Count(), 0);
    // Fits only if the emptied shelves have become one free area again.
    auto tall = packer.Add(100, 100);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->x, 0);
    EXPECT_EQ(tall->y, 0);
    EXPECT_FALSE(packer.Add(101, 1));
    EXPECT_FALSE(packer.Add(0, 5));
}

} // namespace
