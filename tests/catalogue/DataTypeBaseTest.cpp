#include "persistence/OrgProfile.h"
#include "persistence/RitmData.h"

#include <gtest/gtest.h>

namespace {

TEST(DataTypeBase, UnlockKeyCarriesTheClassName) {
    navaz::OrgProfile p;
    navaz::RitmData r;
    p.key = r.key = "a";
    EXPECT_EQ(p.GetKey(), "OrgProfile_a");
    EXPECT_EQ(r.GetKey(), "RitmData_a");
}

TEST(DataTypeBase, UnlockXpDerivesFromThePriceOnlyWhenXpIsMinusOne) {
    const struct { int xp, price, granted; } cases[] = {
        {-1, 50, 4}, {-1, 5, 1}, {-1, 0, 1}, {-1, 1100, 100}, {0, 500, 0}, {7, 500, 7},
    };
    for (auto c : cases) {
        navaz::RitmData r;
        r.xp = c.xp;
        r.priceStars = c.price;
        EXPECT_EQ(r.UnlockXp(), c.granted) << "xp " << c.xp << " price " << c.price;
    }
}

} // namespace
