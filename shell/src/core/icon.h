#pragma once

// The application icon: a clock face on an indigo tile, drawn by code so that it needs no
// image file and any size renders crisply. The 32-pixel version is computed at compile time.

#include <array>
#include <cstdint>
#include <vector>

namespace plenta {

namespace icon_detail {

struct Rgba {
    double r, g, b, a; // premultiplied
};

constexpr bool inside_rounded_square(double x, double y, double radius) {
    // Unit square with rounded corners.
    double cx = x < radius ? radius : (x > 1 - radius ? 1 - radius : x);
    double cy = y < radius ? radius : (y > 1 - radius ? 1 - radius : y);
    double dx = x - cx, dy = y - cy;
    return x >= 0 && x <= 1 && y >= 0 && y <= 1 && dx * dx + dy * dy <= radius * radius;
}

constexpr bool inside_capsule(double x, double y, double ax, double ay, double bx, double by,
                              double half_width) {
    double vx = bx - ax, vy = by - ay;
    double t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double dx = x - (ax + t * vx), dy = y - (ay + t * vy);
    return dx * dx + dy * dy <= half_width * half_width;
}

// Colour of one sample point in unit coordinates.
constexpr Rgba sample(double x, double y) {
    if (!inside_rounded_square(x, y, 0.22))
        return {0, 0, 0, 0};
    double dx = x - 0.5, dy = y - 0.5;
    double d2 = dx * dx + dy * dy;
    bool ring = d2 <= 0.33 * 0.33 && d2 >= 0.245 * 0.245;
    bool hands = inside_capsule(x, y, 0.5, 0.5, 0.5, 0.29, 0.045) ||
                 inside_capsule(x, y, 0.5, 0.5, 0.655, 0.58, 0.045);
    if (ring || hands)
        return {1, 1, 1, 1};
    // Indigo, a little lighter towards the top.
    double shade = 0.12 * (1 - y);
    return {0.31 + shade, 0.27 + shade, 0.90, 1};
}

} // namespace icon_detail

// Straight-alpha RGBA, rows top to bottom.
template <int Size> constexpr std::array<std::uint8_t, Size * Size * 4> render_app_icon() {
    constexpr int kSamples = 4;
    std::array<std::uint8_t, Size * Size * 4> out{};
    for (int py = 0; py < Size; ++py) {
        for (int px = 0; px < Size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    auto c = icon_detail::sample((px + (sx + 0.5) / kSamples) / Size,
                                                 (py + (sy + 0.5) / kSamples) / Size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            int i = (py * Size + px) * 4;
            constexpr double n = kSamples * kSamples;
            auto to_byte = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
            out[i + 3] = to_byte(a / n);
            if (a > 0) {
                out[i] = to_byte(r / a);
                out[i + 1] = to_byte(g / a);
                out[i + 2] = to_byte(b / a);
            }
        }
    }
    return out;
}

inline constexpr int kAppIconSize = 32;
inline constexpr auto kAppIconRgba = render_app_icon<kAppIconSize>();
static_assert(kAppIconRgba.size() == 4096);

} // namespace plenta
