/*
 * Packs rectangles into horizontal shelves stacked from y 0. Add picks a shelf and returns its
 * index in the Place, and Remove uses that index to count the rectangle off. Shelves are therefore
 * added and dropped only at the end of the vector, which keeps the indices already handed out
 * valid.
 */
#include "platform/ShelfPacker.h"

namespace platform {

std::optional<ShelfPacker::Place> ShelfPacker::Add(int w, int h) {
    if (w <= 0 || h <= 0 || w > width || h > height) return std::nullopt;
    // The best shelf already in use: tall enough, not much taller, with room left.
    int best = -1;
    for (int i = 0; i < static_cast<int>(shelves.size()); ++i) {
        const Shelf& s = shelves[i];
        // With h 20 this accepts shelves 20 to 30 high; the lowest of them wins, which wastes the
        // least height.
        const bool fits = s.height >= h && s.height * 2 <= h * 3 && width - s.used >= w;
        if (fits && (best < 0 || s.height < shelves[best].height)) best = i;
    }
    // Else an empty shelf tall enough, else a new one at the bottom.
    if (best < 0)
        for (int i = 0; i < static_cast<int>(shelves.size()); ++i)
            if (shelves[i].live == 0 && shelves[i].height >= h &&
                (best < 0 || shelves[i].height < shelves[best].height))
                best = i;
    if (best < 0) {
        const int bottom = shelves.empty() ? 0 : shelves.back().y + shelves.back().height;
        if (bottom + h > height) return std::nullopt;
        shelves.push_back({bottom, h, 0, 0});
        best = static_cast<int>(shelves.size()) - 1;
    }
    Shelf& s = shelves[best];
    if (s.live == 0) s.used = 0;
    Place p{s.used, s.y, best};
    s.used += w;
    ++s.live;
    ++count;
    return p;
}

void ShelfPacker::Remove(const Place& place) {
    if (place.shelf < 0 || place.shelf >= static_cast<int>(shelves.size())) return;
    Shelf& s = shelves[place.shelf];
    if (s.live == 0) return;
    --count;
    // Width comes back only when the last rectangle leaves; a gap beside live ones stays taken.
    if (--s.live == 0) s.used = 0;
    while (!shelves.empty() && shelves.back().live == 0)
        shelves.pop_back();
}

} // namespace platform
