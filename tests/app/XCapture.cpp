/*
 * Fetches a window's pixels from the X server and repacks them as three-byte RGB without row
 * padding, taking each colour by the image's own masks.
 */
#include "XCapture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint8_t> CaptureX11Window(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    // Waits until the server has handled the requests queued on this connection, or the capture
    // could miss the last drawing.
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    // Shifts by the mask's trailing zeros: mask 0xFF0000 gives shift 16, so pixel 0x123456 yields
    // 0x12. The test for zero keeps an empty mask from looping for ever.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1))
            mask >>= 1, ++shift;
        return static_cast<uint8_t>((pixel >> shift) & mask);
    };
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 3];
            o[0] = channel(p, image->red_mask);
            o[1] = channel(p, image->green_mask);
            o[2] = channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return out;
}
