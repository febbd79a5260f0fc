#pragma once
// What the X server shows of an SDL window, read back through Xlib: RGB bytes, top row first,
// or empty when the window is not an X11 one. Apart from the tests' own headers, since
// Xlib's macros (None, Bool, Status) collide with them.

#include <SDL.h>

#include <cstdint>
#include <vector>

std::vector<uint8_t> CaptureX11Window(SDL_Window* window, int width, int height);
