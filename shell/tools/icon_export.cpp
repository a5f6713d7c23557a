// plenta-icon-export <size>: the application icon as raw RGBA on standard output, e.g.
//   plenta-icon-export 128 | convert -size 128x128 -depth 8 rgba:- icon-128.png
#include "core/icon.h"

#include <cstdio>
#include <cstring>
#include <memory>

// The pixels go on the heap because at 512 the array is 512×512×4 = 1,048,576 bytes. The result is
// 0 only if every byte reaches stdout.
template <int Size> static int write_icon() {
    auto pixels = std::make_unique<std::array<std::uint8_t, Size * Size * 4>>();
    *pixels = plenta::render_app_icon<Size>();
    return std::fwrite(pixels->data(), 1, pixels->size(), stdout) == pixels->size() ? 0 : 1;
}

int main(int argc, char** argv) {
    // A missing argument becomes an empty string, which matches no size and falls through to the
    // usage message.
    const char* size = argc > 1 ? argv[1] : "";
    if (!std::strcmp(size, "16"))
        return write_icon<16>();
    if (!std::strcmp(size, "32"))
        return write_icon<32>();
    if (!std::strcmp(size, "48"))
        return write_icon<48>();
    if (!std::strcmp(size, "128"))
        return write_icon<128>();
    if (!std::strcmp(size, "256"))
        return write_icon<256>();
    if (!std::strcmp(size, "512"))
        return write_icon<512>();
    // Each template size must be listed here; any other size cannot be exported.
    std::fprintf(stderr, "usage: plenta-icon-export 16|32|48|128|256|512\n");
    return 2;
}
