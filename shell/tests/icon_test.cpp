#include "core/icon.h"

#include <gtest/gtest.h>

namespace plenta {
namespace {

TEST(AppIcon, IsAnOpaqueTileWithTransparentCorners) {
    auto pixel = [](int x, int y) { return &kAppIconRgba[(y * kAppIconSize + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0);                // rounded corner
    EXPECT_EQ(pixel(16, 2)[3], 255);             // tile edge
    EXPECT_GT(pixel(16, 2)[2], pixel(16, 2)[0]); // indigo: more blue than red
    EXPECT_EQ(pixel(16, 10)[0], 255);            // white clock hand
}

} // namespace
} // namespace plenta
