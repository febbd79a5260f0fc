/*
 * Turns an ad's pixels into a small grid of averaged colours and draws each cell as a flat
 * rectangle. Set does the averaging once, when the picture arrives; Paint only stretches the
 * stored grid over the current rect, so resizing needs no new Set.
 */
#include "screens/AdPictureView.h"

#include <algorithm>

#include "engine/ui/RectTransform.h"
#include "platform/ads/AdNetwork.h"

namespace navaz {

void AdPictureView::Set(const platform::AdPicture* picture, int maxColumns) {
    cells.clear();
    // Reset before the checks, so a missing or malformed picture leaves the view empty instead of
    // showing the previous one.
    columns = rows = 0;
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->rgba.size() != size_t(picture->width) * size_t(picture->height) || maxColumns <= 0)
        return;
    // Rounded up to keep within maxColumns: 300 pixels at 128 columns give blocks of 3 and 100
    // columns. A height of 157 then gives 53 rows, the last one a single pixel high.
    const int block = std::max(1, (picture->width + maxColumns - 1) / maxColumns);
    columns = (picture->width + block - 1) / block;
    rows = (picture->height + block - 1) / block;
    cells.resize(size_t(columns * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            float sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int y = r * block; y < std::min(picture->height, (r + 1) * block); ++y)
                for (int x = c * block; x < std::min(picture->width, (c + 1) * block); ++x) {
                    const uint32_t p = picture->rgba[size_t(y * picture->width + x)];
                    // Red is in the top byte of the pixel and alpha in the lowest.
                    sum[0] += float(p >> 24 & 255);
                    sum[1] += float(p >> 16 & 255);
                    sum[2] += float(p >> 8 & 255);
                    sum[3] += float(p & 255);
                    ++n;
                }
            // Divides by the pixels really summed, so the cut-off blocks at the right and bottom
            // edges are not darkened. Each block holds at least one pixel, so n is not 0.
            const float k = 1.0f / (255.0f * float(n));
            cells[size_t(r * columns + c)] = {sum[0] * k, sum[1] * k, sum[2] * k, sum[3] * k};
        }
}

void AdPictureView::Paint(engine::ui::PaintContext& ctx) {
    auto* rt = Rect();
    if (!rt || columns == 0) return;
    const engine::Rect r = rt->CanvasRect();
    const engine::Color tintColor = PaintColor(ctx.alpha);
    if (r.width <= 0 || r.height <= 0 || tintColor.a <= 0) return;
    const float w = r.width / float(columns), h = r.height / float(rows);
    std::vector<engine::render::DrawVertex> v;
    std::vector<uint32_t> idx;
    v.reserve(cells.size() * 4);
    idx.reserve(cells.size() * 6);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            engine::Color c = cells[size_t(row * columns + col)];
            c = {c.r * tintColor.r, c.g * tintColor.g, c.b * tintColor.b, c.a * tintColor.a};
            // Row 0 is the top of the picture while y grows upward, so rows count down from YMax.
            const float x0 = r.x + float(col) * w, y1 = r.YMax() - float(row) * h;
            const auto base = uint32_t(v.size());
            v.push_back({{x0, y1 - h}, c, {}});
            v.push_back({{x0 + w, y1 - h}, c, {}});
            v.push_back({{x0 + w, y1}, c, {}});
            v.push_back({{x0, y1}, c, {}});
            // Two triangles sharing the diagonal from lower left to upper right. Cells share no
            // vertices, which keeps each one a single flat colour.
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                idx.push_back(base + i);
        }
    ctx.list.AddTriangles(v.data(), v.size(), idx.data(), idx.size());
}

} // namespace navaz
