#pragma once
// Paints an ad network's picture (RGBA pixels) as a grid of flat cells. The renderer only loads
// images from the assets folder, and an ad's picture arrives as pixels at run time; a picture of
// a few thousand cells reads as the picture at dialog size. Main thread only.
#include <vector>

#include "engine/ui/Graphic.h"

namespace platform {
struct AdPicture;
}

namespace navaz {

class AdPictureView : public engine::ui::Graphic {
  public:
    AdPictureView() { raycastTarget = false; }

    // Copies the picture, averaged down to at most maxColumns across; null clears it.
    void Set(const platform::AdPicture* picture, int maxColumns = 96);
    bool Empty() const { return columns == 0; }
    engine::Color Cell(int column, int row) const { return cells[size_t(row * columns + column)]; }
    int Columns() const { return columns; }
    int Rows() const { return rows; }

    void Paint(engine::ui::PaintContext& context) override;

  private:
    std::vector<engine::Color> cells; // rows top to bottom
    int columns = 0;
    int rows = 0;
};

} // namespace navaz
