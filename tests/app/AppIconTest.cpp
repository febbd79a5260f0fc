// The app's icon as the packages install it: the first page's saffron name on its night lapis,
// rounded, readable at every size of the icon theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/AppIcon.h"
#include "common/TempDir.h"
#include "platform/Log.h"

namespace {

// Opaque pixels only, with red from 185 to 255, green from 126 to 204 and blue below 96, so
// half-transparent edges do not count.
bool Saffron(const platform::Picture::Rgba& p) {
    return p.a == 255 && std::abs(p.r - 0xE0) < 40 && std::abs(p.g - 0xA5) < 40 && p.b < 0x60;
}

TEST(AppIcon, TheNameInSaffronOnLapisAtEverySize) {
    std::ostringstream messages;
    platform::StreamLog log(messages);
    for (int size : navaz::AppIcon::Sizes()) {
        platform::Picture icon;
        // Asserted, as are the two dimensions, because the pixel reads below rely on them.
        ASSERT_TRUE(navaz::AppIcon::Render(size, icon, log)) << size << ": " << messages.str();
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        EXPECT_EQ(icon.At(0, 0).a, 0) << size << ": the corners are rounded off";
        EXPECT_EQ(icon.At(size - 1, size - 1).a, 0) << size;
        EXPECT_EQ(icon.At(size / 2, size / 2).a, 255) << size;
        // One row below the top at mid-width, away from the rounded corners; blue must beat red by
        // more than 20.
        const auto edge = icon.At(size / 2, 1);
        EXPECT_EQ(edge.a, 255) << size;
        EXPECT_GT(edge.b, edge.r + 20) << size << ": lapis at the edge";
        // The box starts inside out, so the first saffron pixel sets all four sides. With none
        // found, share is 0 and the first expectation on it fails.
        int count = 0, left = size, right = -1, top = size, bottom = -1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (Saffron(icon.At(x, y))) {
                    ++count;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // At size 48 the bounds mean 116 to 691 saffron pixels out of 2304.
        const double share = double(count) / (size * size);
        EXPECT_GT(share, 0.05) << size << ": the name is there and large";
        EXPECT_LT(share, 0.3) << size;
        // Both ends are inclusive, hence the + 1: columns 10 to 37 are 28 wide.
        const int width = right - left + 1, height = bottom - top + 1;
        EXPECT_NEAR((left + right) / 2.0, size / 2.0, size * 0.12) << size << ": centred across";
        EXPECT_NEAR((top + bottom) / 2.0, size / 2.0, size * 0.15) << size << ": centred down";
        if (size >= 48)
            EXPECT_GT(width, height * 1.3) << size << ": the whole word";
        else
            EXPECT_GE(height, width) << size << ": the first letter alone";
    }
}

TEST(AppIcon, TheThemeFolderHasEverySize) {
    TempDir dir{"icons"};
    std::string error;
    ASSERT_TRUE(navaz::AppIcon::WriteTheme(dir.path, "ir.navaz.org", error)) << error;
    for (int size : navaz::AppIcon::Sizes()) {
        // For a size of 48 the path is 48x48/apps/ir.navaz.org.png under the folder given to
        // WriteTheme.
        const std::string square = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / square / "apps" / "ir.navaz.org.png")) << square;
    }
}

} // namespace
