/*
 * Checks the drawing side of the UI at three levels: the polygon of a partly filled image, the
 * breaking and sizing of text, and the list of draw commands painted for a whole node tree.
 * CountingMetrics replaces real font measurement, so expected widths can be worked out by counting
 * letters. Tests that go through the UI tree install it in the global UiContext, build nodes,
 * query or paint them, and then clear the pointer. Painted results are read back from the DrawList
 * as command types, vertex colours, clips and text origins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "UiFixture.h"
#include "engine/render/DrawList.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiTree.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vector2;
using namespace engine::ui;

// Every code point is one unit wide at size 1: widths are counts of code points.
class CountingMetrics final : public engine::render::TextMetrics {
  public:
    // Bold is ignored, so the width depends only on the letters and the size: "abc" at size 10 is
    // 30 wide.
    float Width(std::string_view t, float size, bool) override {
        float n = 0;
        for (unsigned char c : t)
            if ((c & 0xC0) != 0x80) ++n;
        return n * size;
    }
    float LineHeight(float size) override { return size; }
};

// Shoelace formula: sums the cross products of neighbouring corners, with the modulo closing the
// loop, and halves the result. The absolute value makes the winding irrelevant, and an empty
// polygon gives 0.
float Area(const std::vector<Vector2>& poly) {
    float a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        Vector2 p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2;
}

TEST(ImageFill, FilledShareMatchesTheAmount) {
    struct Case {
        Image::FillMethod method;
        Image::FillOrigin origin;
        float amount;
        Rect bounds; // of the filled part, inside {0, 0, 200, 100}
    };
    // The y axis points up: a tenth filled from the top begins at y = 90.
    const Case cases[] = {
        {Image::FillMethod::Horizontal, Image::FillOrigin::Left, 0.25f, {0, 0, 50, 100}},
        {Image::FillMethod::Horizontal, Image::FillOrigin::Right, 0.25f, {150, 0, 50, 100}},
        {Image::FillMethod::Vertical, Image::FillOrigin::Bottom, 0.5f, {0, 0, 200, 50}},
        {Image::FillMethod::Vertical, Image::FillOrigin::Top, 0.1f, {0, 90, 200, 10}},
    };
    // Used without a node, as FillPolygon works from the fill fields and the given rectangle
    // alone. The cases share this image, so each sets method, origin and amount anew.
    Image img;
    img.type = Image::Type::Filled;
    const Rect r{0, 0, 200, 100};
    for (const Case& c : cases) {
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.fillAmount = c.amount;
        auto poly = img.FillPolygon(r);
        ASSERT_EQ(poly.size(), 4u);
        // Corners 0 and 2 are opposite. The comparison also relies on the polygon starting at its
        // lowest x and y, or the size would come out negative.
        EXPECT_EQ(Rect(poly[0].x, poly[0].y, poly[2].x - poly[0].x, poly[2].y - poly[0].y), c.bounds);
    }
    // Radial fill sweeps an angle; on a square every eighth of a turn is an eighth of the area.
    img.fillMethod = Image::FillMethod::Radial360;
    // An eighth of a turn from the middle of an edge reaches a corner and cuts off a triangle of
    // 50 by 50 / 2 = 1250, an eighth of 10000. On a rectangle with unequal sides the shares would
    // differ.
    const Rect square{0, 0, 100, 100};
    for (auto origin : {Image::FillOrigin::Top, Image::FillOrigin::Left})
        for (float amount : {0.125f, 0.5f, 0.75f}) {
            img.fillOrigin = origin;
            img.fillAmount = amount;
            EXPECT_NEAR(Area(img.FillPolygon(square)), amount * 100 * 100, 100 * 100 * 0.005f) << amount;
        }
    // The method is still Radial360 here, so both limits, nothing and everything, are checked on
    // the radial path.
    img.fillAmount = 0;
    EXPECT_TRUE(img.FillPolygon(r).empty());
    img.fillAmount = 7; // out of range reads as full
    EXPECT_EQ(Area(img.FillPolygon(r)), 200 * 100);
}

TEST(TextLayout, RightToLeftLinesTakeTheirWordsFromTheRight) {
    CountingMetrics m;
    // Visual order: the first word read ("\uFEE1") is the rightmost.
    const std::string rtl = "\uFE8D\uFE8E \uFEAD\uFEAE \uFEE1";
    // Size 1 and a limit of 5. From the right, the one-letter word, a space and the two-letter
    // word make 4; the last word would bring it to 7, so it goes to the second line.
    auto lines = BreakLines(rtl, 1, 5, m);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "\uFEAD\uFEAE \uFEE1");
    EXPECT_EQ(lines[1].text, "\uFE8D\uFE8E");
    EXPECT_EQ(lines[0].width, 4);

    // "aa bb" is exactly 5 wide, so a line that just fills the limit is still allowed.
    auto ltr = BreakLines("aa bb c", 1, 5, m);
    ASSERT_EQ(ltr.size(), 2u);
    EXPECT_EQ(ltr[0].text, "aa bb");
    EXPECT_EQ(ltr[1].text, "c");

    auto longWord = BreakLines("abcdefgh ij", 1, 5, m);
    ASSERT_EQ(longWord.size(), 2u);
    EXPECT_EQ(longWord[0].text, "abcdefgh") << "a word wider than the line stands alone";
    EXPECT_EQ(BreakLines("ab\ncd", 1, 0, m).size(), 2u);
    EXPECT_TRUE(IsRightToLeftDisplay(rtl));
    EXPECT_FALSE(IsRightToLeftDisplay("Navaz 12"));
}

TEST_F(UiFixture, BestFitShrinksALabelUntilItFits) {
    CountingMetrics metrics;
    // The context is global and the metrics are a local of this test, so the pointer has to be
    // cleared before the test returns.
    UiContext::SetMetrics(&metrics);
    Text* label = nullptr;
    Build([&](engine::Node& canvas) {
        label = &CreateText(canvas, "Label", "abcdefghij", 30, Color(1, 1, 1));
        RectOf(label->GetNode()).Place({.5f, .5f}, {200, 40});
        // Without wrapping the text stays on one line, so the size has to shrink until the full
        // width fits.
        label->wrap = false;
    });
    EXPECT_EQ(label->EffectiveFontSize(), 30) << "without best fit the size stays";
    label->bestFit = true;
    EXPECT_EQ(label->EffectiveFontSize(), 20) << "ten letters in 200 px";
    // At 25 the ten letters need 250 px and no longer fit; the minimum wins over fitting.
    label->minFontSize = 25;
    EXPECT_EQ(label->EffectiveFontSize(), 25) << "never below the minimum";
    label->text = "ab";
    EXPECT_EQ(label->EffectiveFontSize(), 30) << "a short text keeps its size";
    UiContext::SetMetrics(nullptr);
}

TEST_F(UiFixture, PainterFollowsTreeOrderAlphaAndClip) {
    CountingMetrics metrics;
    UiContext::SetMetrics(&metrics);
    Text* label = nullptr;
    Build([&](engine::Node& canvas) {
        Image& back = CreateImage(canvas, "Back", Color(1, 0, 0));
        RectOf(back.GetNode()).Place({0, 0}, {100, 100}, {0, 0});
        engine::Node& group = CreateUiNode(canvas.GetScene(), "Group", &canvas);
        RectOf(group).Place({0, 0}, {50, 50}, {200, 200});
        group.AddComponent<Mask>();
        group.AddComponent<CanvasGroup>().alpha = 0.5f;
        label = &CreateText(group, "Label", "abc", 10, Color(0, 1, 0));
        label->alignment = TextAnchor::MiddleRight;
        // These canvases are created after the content of the first one, so drawing in creation
        // order would fail. "Above" stays empty and adds no command.
        engine::ui::CreateCanvas(canvas.GetScene(), "Above", 5);
        engine::ui::CreateCanvas(canvas.GetScene(), "Below", -5);
        Image& under = CreateImage(*canvas.GetScene().Find("Below"), "Under", Color(0, 0, 1));
        RectOf(under.GetNode()).Stretch();
    });
    engine::render::DrawList list;
    PaintUi(Scene(), list, CanvasLayer::All);
    UiContext::SetMetrics(nullptr);

    using engine::render::DrawCommandType;
    std::vector<DrawCommandType> kinds;
    for (const auto& c : list.Commands())
        kinds.push_back(c.type);
    // "Below" (blue) first, then the red back, then the clipped label.
    ASSERT_EQ(kinds, (std::vector<DrawCommandType>{DrawCommandType::Triangles, DrawCommandType::PushClip,
                                                   DrawCommandType::Text, DrawCommandType::PopClip}));
    // The blue and the red image share one triangle command, so the order is read from its ends:
    // the first index leads to a blue vertex, the last to a red one.
    const auto& tri = list.Commands()[0];
    EXPECT_EQ(list.Vertices()[list.Indices()[tri.firstIndex]].color, Color(0, 0, 1));
    EXPECT_EQ(list.Vertices()[list.Indices()[tri.firstIndex + tri.indexCount - 1]].color, Color(1, 0, 0));
    EXPECT_EQ(list.Commands()[1].clip, Rect(200, 200, 50, 50));
    const auto& text = list.Commands()[2];
    EXPECT_EQ(text.text, "abc");
    EXPECT_FLOAT_EQ(text.color.a, 0.5f);
    // The label fills the 50 by 50 group at (200, 200). Its text is 3 * 10 = 30 wide and 10 high,
    // so it starts 30 left of the right edge at 250 and (50 - 10) / 2 = 20 above the bottom.
    EXPECT_EQ(text.origin, Vector2(250 - 30, 200 + 20)) << "right-aligned, centred vertically";
}

TEST_F(UiFixture, RowsOfAListOutOfItsViewAreNotPainted) {
    CountingMetrics metrics;
    UiContext::SetMetrics(&metrics);
    Build([&](engine::Node& canvas) {
        engine::Node& view = CreateUiNode(canvas.GetScene(), "View", &canvas);
        RectOf(view).Place({0, 0}, {300, 200}, {100, 100});
        view.AddComponent<Mask>();
        // Rows 60 high going down from the view's top: 0..3 reach into it, 4.. lie below.
        for (int i = 0; i < 10; ++i) {
            // The red channel carries the row number, which is how the painted rows are recognised
            // below.
            Image& row = CreateImage(view, "Row" + std::to_string(i), Color(0.1f * i, 0, 0), 8);
            // The view spans y = 100 to 300. Row 4 has its top at 300 - 240 = 60, which is 40
            // below the view, so a spread of 50 reaches 10 into it.
            row.shadowSpread = i == 4 ? 50 : 0; // below the view, but its shadow reaches up into it
            RectOf(row.GetNode()).Place({0.5f, 1}, {280, 56}, {0, -60.0f * i}, {0.5f, 1});
            CreateText(row.GetNode(), "Title", "row", 20, Color(1, 1, 1));
        }
    });
    engine::render::DrawList list;
    PaintUi(Scene(), list, CanvasLayer::All);
    UiContext::SetMetrics(nullptr);
    // Vertices at half alpha or less are skipped, so faint ones do not count as a row. Rounding is
    // needed because 0.1f * i is not exact.
    std::set<int> rows; // red tenths of the row backgrounds painted
    for (const auto& c : list.Commands())
        if (c.type == engine::render::DrawCommandType::Triangles)
            for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount; ++i)
                if (list.Vertices()[list.Indices()[i]].color.a > 0.5f)
                    rows.insert(
                        static_cast<int>(std::lround(list.Vertices()[list.Indices()[i]].color.r * 10)));
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4})) << "row 3 straddles the edge, row 4 casts its shadow in";
    const long texts = std::count_if(list.Commands().begin(), list.Commands().end(), [](const auto& c) {
        return c.type == engine::render::DrawCommandType::Text;
    });
    // The titles of rows 0 to 3 must be there. The upper bound leaves room for two more near the
    // edge but fails if all ten are drawn.
    EXPECT_GE(texts, 4);
    EXPECT_LE(texts, 6) << "the titles of rows far below are left out";
}

} // namespace
