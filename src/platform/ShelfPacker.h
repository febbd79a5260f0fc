#pragma once
// Places rectangles on a sheet of fixed size in shelves: rows as tall as the first rectangle
// put on them (later ones up to a third shorter may share the row), filled left to right.
// A shelf whose rectangles are all removed is free for new ones; empty shelves at the bottom
// give their height back. Bookkeeping only: the text atlas keeps its glyph lines this way.

#include <optional>
#include <vector>

namespace platform {

class ShelfPacker {
  public:
    struct Place {
        int x = 0, y = 0;
        int shelf = 0;
    };

    ShelfPacker(int width, int height) : width(width), height(height) {}

    // A place for a width x height rectangle, or none when the sheet has no room for it.
    std::optional<Place> Add(int w, int h);
    // Gives the place back (its shelf is reused once all its rectangles are gone).
    void Remove(const Place& place);

    int Width() const { return width; }
    int Height() const { return height; }
    // Rectangles on the sheet.
    int Count() const { return count; }

  private:
    struct Shelf {
        int y = 0, height = 0;
        int used = 0; // width taken, left to right
        int live = 0; // rectangles still on it
    };

    int width, height;
    int count = 0;
    std::vector<Shelf> shelves;
};

} // namespace platform
