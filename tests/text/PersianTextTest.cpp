// Every Persian text the app shows, through the real shaper, fonts and renderer.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "TextScanner.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/DrawList.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "platform/FontSet.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"
#include "platform/Picture.h"
#include "platform/TextShaper.h"
#include "platform/Utf8.h"

namespace {

using platform::DecodeUtf8;
using platform::EncodeUtf8;

// At least four hex digits, so 0x64A reads U+064A. Eight digits with U+ and the closing zero take
// 11 bytes, within the 16 of the buffer.
std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// The scan runs on the first call only and later calls share its result. A catalogue that does not
// parse is reported in whichever test calls first, and the texts of the C++ sources are still
// returned.
const std::vector<FoundText>& AppTexts() {
    static const std::vector<FoundText> texts = [] {
        const std::filesystem::path root = NAVAZ_SOURCE_DIR;
        std::vector<FoundText> all = ScanCppTree(root / "src", root);
        std::string error;
        for (FoundText& t : ScanJson(std::filesystem::path(NAVAZ_ASSETS_DIR) / "catalogue.json", error))
            all.push_back(std::move(t));
        EXPECT_EQ(error, "");
        return all;
    }();
    return texts;
}

TEST(TextScanner, ReadsLiteralsAsTheCompilerDoes) {
    const std::string source = R"src(// "نظر" in a comment is not shown
int n = 1'000; char q = '"'; const char* latin = "ok \"quoted\"";
Toast("\u0646\u06CC\u0627\u0632 \u0628\u0647 \u0633\u0637\u062D 2", 3); /* "کامنت" */
Label("آهنگ‌ها\n"
      // between the pieces
      "ریتم", R"(خام "x")");
const char* path = "a\\b";  Text("سکه");
)src";
    const std::vector<FoundText> found = ScanCppSource(source, "f.cpp");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].where, "f.cpp:3");
    EXPECT_EQ(found[0].raw, "نیاز به سطح 2") << "escapes resolved";
    EXPECT_EQ(found[1].where, "f.cpp:4");
    EXPECT_EQ(found[1].raw, "آهنگ‌ها\nریتم") << "adjacent pieces are one text";
    EXPECT_EQ(found[2].raw, "خام \"x\"") << "raw string";
    EXPECT_EQ(found[3].where, "f.cpp:7");
    EXPECT_EQ(found[3].raw, "سکه");
}

TEST(AppTexts, AreLogicalPersianText) {
    const auto& texts = AppTexts();
    // Without this floor a scan that found nothing would pass, since the loop below would check
    // nothing.
    ASSERT_GT(texts.size(), 20u) << "the scan finds the app's texts";
    for (const FoundText& t : texts) {
        for (char32_t c : DecodeUtf8(t.raw)) {
            // Arabic letter forms a Persian keyboard never types: they look alike but shape
            // and sort differently, and search misses them.
            const bool arabicLetter = c == 0x0643 || c == 0x064A || c == 0x0649;
            // Persian writes 4, 5, 6 differently from Arabic-Indic digits.
            const bool arabicDigit = c >= 0x0660 && c <= 0x0669;
            // The shaper picks presentation forms; a pre-shaped text would be reversed again.
            const bool preShaped = (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE);
            EXPECT_FALSE(arabicLetter || arabicDigit || preShaped)
                << t.where << " \"" << t.raw << "\" holds " << CodePoint(c);
        }
    }
}

// One offscreen renderer serves the whole suite; each test has its own shaper. The stream and the
// log are made first because the renderer takes the log at creation, and SetUp prints the stream
// when the renderer is missing or not ready.
struct PersianText : ::testing::Test {
    static void SetUpTestSuite() {
        logText = std::make_unique<std::ostringstream>();
        log = std::make_unique<platform::StreamLog>(*logText);
        renderer = platform::GlRenderer::CreateOffscreen(*log, NAVAZ_ASSETS_DIR, 1280, 720);
    }
    // Tests hand UiContext the address of the renderer's metrics, so it is cleared before the
    // renderer goes, and the renderer goes before the log it was given.
    static void TearDownTestSuite() {
        engine::ui::UiContext::SetMetrics(nullptr);
        renderer.reset();
        log.reset();
    }
    void SetUp() override { ASSERT_TRUE(renderer && renderer->Ready()) << logText->str(); }

    static inline std::unique_ptr<std::ostringstream> logText;
    static inline std::unique_ptr<platform::StreamLog> log;
    static inline std::unique_ptr<platform::GlRenderer> renderer;
    platform::FriBidiShaper shaper;
};

// The lookup uses shaped text because the fonts draw presentation forms such as U+FEB3, not the
// plain letters of the source. Regular and bold are separate font sets, so a glyph found in one
// may be absent from the other.
TEST_F(PersianText, EveryShapedTextHasItsGlyphsInTheFonts) {
    for (bool bold : {false, true}) {
        platform::FontSet& fonts = renderer->Fonts(bold);
        for (const FoundText& t : AppTexts()) {
            for (char32_t c : DecodeUtf8(shaper.Shape(t.raw))) {
                if (c == U'\n') continue;
                EXPECT_TRUE(fonts.HasGlyph(c)) << t.where << " \"" << t.raw << "\": no glyph for "
                                               << CodePoint(c) << (bold ? " in the bold fonts" : "");
            }
        }
    }
}

// Display text is in visual order, left to right; each letter in the form its neighbours
// ask for.
struct ShapeCase {
    const char* what;
    std::string raw;
    std::u32string display;
};

TEST_F(PersianText, ShapingJoinsLettersInVisualOrder) {
    // Read an expected string from its right end to follow the word. The four letters of سلام
    // become three glyphs: the initial seen U+FEB3 stands last, the lam-alef ligature U+FEFC
    // before it and the unjoined meem U+FEE1 first.
    const ShapeCase cases[] = {
        {"level toast: the number ends the sentence, so it stands on the left", "نیاز به سطح 2",
         U"2 \uFEA2\uFEC4\uFEB3 \uFEEA\uFE91 \uFEAF\uFE8E\uFBFF\uFEE7"},
        {"lam-alef ligature, standing alone after alef madda", "آلان", U"\uFEE5\uFEFB\uFE81"},
        {"lam-alef ligature joined from the right", "سلام", U"\uFEE1\uFEFC\uFEB3"},
        {"keheh in its medial form", "سکه", U"\uFEEA\uFB91\uFEB3"},
        {"zwnj ends the word's join after mi", "می‌دهم", U"\uFEE2\uFEEB\uFEA9\uFBFD\uFEE3"},
        {"without zwnj mi joins on", "میخوای", U"\uFBFC\uFE8D\uFEEE\uFEA8\uFBFF\uFEE3"},
        {"zwnj before the plural ha", "آهنگ‌های", U"\uFBFC\uFE8E\uFEEB\uFB93\uFEE8\uFEEB\uFE81"},
        {"persian digits keep their order", "مهسا ۱۴", U"\u06F1\u06F4 \uFE8E\uFEB4\uFEEC\uFEE3"},
        {"a mark follows its letter, so the font puts it above the alef", "بعداً",
         U"\uFE8D\u064B\uFEAA\uFECC\uFE91"},
        {"a timer without letters reads as written", "1:2':5\"", U"1:2':5\""},
        {"so does a count", "5 / 10", U"5 / 10"},
        {"a signed number in a persian sentence reads right to left", "سکه -5", U"5- \uFEEA\uFB91\uFEB3"},
        {"latin name and number inside a persian sentence", "موسیقی Navaz 2 حذف شد.",
         U".\uFEAA\uFEB7 \uFED1\uFEAC\uFEA3 Navaz 2 \uFBFD\uFED8\uFBFF\uFEB3\uFEEE\uFEE3"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(DecodeUtf8(shaper.Shape(c.raw)), c.display) << c.what;
}

// Alpha coverage of a rendered line, as columns of ink.
std::vector<int> InkColumns(SDL_Surface* s) {
    std::vector<int> columns(s->w, 0);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        // The top byte of each pixel is its alpha; only values above 96 of 255 count, so faint
        // glyph edges are left out.
        for (int x = 0; x < s->w; ++x)
            columns[x] += (row[x] >> 24) > 96 ? 1 : 0;
    }
    SDL_UnlockSurface(s);
    return columns;
}

// How much of a piece's ink is found at the same columns of the whole line, from one end.
double Match(const std::vector<int>& whole, const std::vector<int>& piece, bool fromRight) {
    // Shared ink over the larger ink, summed by column, so extra ink on either side lowers the
    // score. A piece with columns 2, 0, 4 against 2, 1, 4 in the line gives 6 / 7, about 0.86,
    // below the 0.9 the test asks for.
    int same = 0, total = 0;
    for (size_t x = 0; x < piece.size() && x < whole.size(); ++x) {
        // From the right, x = 0 is the last column of both, which aligns their right edges
        // whatever their widths.
        const int p = piece[fromRight ? piece.size() - 1 - x : x];
        const int w = whole[fromRight ? whole.size() - 1 - x : x];
        same += std::min(p, w);
        total += std::max(p, w);
    }
    // Without ink in either the score is 0, so a blank render fails.
    return total ? double(same) / total : 0;
}

// The fonts draw display text left to right as given: nothing downstream of the shaper
// turns a line round again.
TEST_F(PersianText, FontsDrawDisplayTextInItsOrder) {
    struct Case {
        std::string raw, left, right;
    };
    // Each line starts with a Persian word, which belongs at the right end, while its last word or
    // number belongs at the left. Turning the line once more would swap the two.
    const Case cases[] = {
        {"نیاز به سطح 2", "2", "نیاز"},
        {"موسیقی Navaz حذف شد", "شد", "موسیقی"},
        {"ورود Navaz", "Navaz", "ورود"},
    };
    platform::FontSet& fonts = renderer->Fonts();
    for (const Case& c : cases) {
        // Pieces are drawn at the size of the whole line so that columns can be compared one to
        // one. A space bounds each piece in the line, so its letters take the same forms as when
        // shaped alone.
        SDL_Surface* whole = fonts.Render(shaper.Shape(c.raw), 40);
        SDL_Surface* left = fonts.Render(shaper.Shape(c.left), 40);
        SDL_Surface* right = fonts.Render(shaper.Shape(c.right), 40);
        ASSERT_TRUE(whole && left && right) << c.raw;
        const auto w = InkColumns(whole);
        EXPECT_GT(Match(w, InkColumns(left), false), 0.9) << c.raw << ": \"" << c.left << "\" on the left";
        EXPECT_GT(Match(w, InkColumns(right), true), 0.9) << c.raw << ": \"" << c.right << "\" on the right";
        SDL_FreeSurface(whole);
        SDL_FreeSurface(left);
        SDL_FreeSurface(right);
    }
}

// A Latin run (a song title) inside a wrapped Persian sentence keeps its words in order: the
// sentence starts on the first line and the run is not taken from its wrong end.
TEST_F(PersianText, WrappedPersianKeepsALatinRunTogether) {
    using namespace engine::ui;
    UiContext::SetMetrics(&renderer->Metrics());
    const float size = 20;
    const std::string raw = "موسیقی My Old Song حذف شد.";
    // Room for the first word and two of the title's three.
    const float width = renderer->Metrics().Width(shaper.Shape("موسیقی My Old"), size) + 2;
    engine::World world;
    Canvas& canvas = CreateCanvas(world.GetScene(), "Canvas");
    Text& text = CreateText(canvas.GetNode(), "Text", shaper.Shape(raw), size, engine::Color::White());
    RectOf(text.GetNode()).Place({0.5f, 0.5f}, {width, 200});
    const std::vector<TextLine> lines = text.Lines();
    ASSERT_GE(lines.size(), 2u);
    const std::string title = "My Old Song", first = shaper.Shape("موسیقی");
    // Lines hold display order, so the first word of the sentence is looked for at the end of the
    // string.
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - first.size()), first)
        << "the sentence starts top right";
    int holding = 0;
    for (const TextLine& l : lines) {
        // A title split over two lines is found in neither, which leaves the count at 0.
        holding += l.text.find(title) != std::string::npos;
        EXPECT_LE(l.width, width) << l.text;
    }
    EXPECT_EQ(holding, 1) << "the title stays whole on one line";
}

// A picture of every text as the app paints it: right-aligned Text elements in two columns,
// the source under each, pages of the canvas stacked into one PNG in the build folder.
TEST_F(PersianText, ContactSheetOfAllTexts) {
    using namespace engine::ui;
    UiContext::SetMetrics(&renderer->Metrics());
    const std::vector<FoundText> texts = Distinct(AppTexts());
    const engine::Color background(0.059f, 0.133f, 0.2f), ivory(0.969f, 0.953f, 0.91f),
        muted(0.72f, 0.77f, 0.8f);
    const float columnWidth = 600, size = 24, labelHeight = 16, gap = 12, top = 710, bottom = 10;
    const float columnRight[2] = {1260, 620}; // reading order: the right column first

    struct Cell {
        // Points into texts, which is not changed while the pages exist.
        const FoundText* text;
        engine::Rect rect;
    };
    std::vector<std::vector<Cell>> pages(1);
    {
        int column = 0;
        float y = top;
        // y is the upper edge of the next cell and sinks as cells are added. A text 30 high at 710
        // takes 680 to 710, its label 664 to 680, and the next cell starts at 710 - 58 = 652.
        for (const FoundText& t : texts) {
            const float h =
                float(BreakLines(shaper.Shape(t.raw), size, columnWidth, renderer->Metrics()).size()) *
                renderer->Metrics().LineHeight(size);
            // The label counts towards the room needed. The check is made once per text, so one
            // too tall for an empty column is still placed there.
            if (y - h - labelHeight < bottom) {
                if (++column == 2) {
                    pages.emplace_back();
                    column = 0;
                }
                y = top;
            }
            pages.back().push_back({&t, {columnRight[column] - columnWidth, y - h, columnWidth, h}});
            y -= h + labelHeight + gap;
        }
    }

    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, 1280, 720 * int(pages.size()), 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(sheet, nullptr);
    for (size_t p = 0; p < pages.size(); ++p) {
        // A new world for each page keeps the texts of earlier pages out of the picture.
        engine::World world;
        engine::Scene& scene = world.GetScene();
        Canvas& canvas = CreateCanvas(scene, "Sheet");
        std::vector<Text*> shown;
        for (const Cell& cell : pages[p]) {
            Text& text = CreateText(canvas.GetNode(), "Text", shaper.Shape(cell.text->raw), size, ivory);
            text.alignment = TextAnchor::UpperRight;
            RectOf(text.GetNode())
                .Place({0, 0}, {cell.rect.width, cell.rect.height}, {cell.rect.x, cell.rect.y}, {0, 0});
            // Pushed in the order of the page's cells, so one index finds both the Text and its
            // cell in the checks below.
            shown.push_back(&text);
            Text& label = CreateText(canvas.GetNode(), "Where", cell.text->where, 12, muted);
            label.alignment = TextAnchor::UpperRight;
            // A long path stays on one line instead of growing past its 16-unit box into the next
            // cell.
            label.wrap = false;
            RectOf(label.GetNode())
                .Place({0, 0}, {cell.rect.width, labelHeight}, {cell.rect.x, cell.rect.y - labelHeight},
                       {0, 0});
        }
        world.Step();
        engine::render::DrawList list;
        engine::render::SceneRenderer().Build(scene, list);
        renderer->Render(list, background);
        platform::Picture shot;
        ASSERT_TRUE(renderer->ReadPixels(shot));
        // The sheet is put together with SDL's blits; the page borrows the picture's pixels.
        SDL_Surface* page = SDL_CreateRGBSurfaceWithFormatFrom(shot.pixels.data(), shot.width, shot.height,
                                                               32, shot.width * 4, SDL_PIXELFORMAT_RGBA32);

        for (size_t k = 0; k < shown.size(); ++k) {
            const Cell& cell = pages[p][k];
            for (const TextLine& line : shown[k]->Lines())
                EXPECT_LE(line.width, cell.rect.width + 0.5f)
                    << cell.text->where << ": a line wider than its box";
            // Ink inside the text's own box: it was painted, and where the layout put it.
            int ink = 0;
            SDL_LockSurface(page);
            // Canvas y counts from the bottom and picture rows from the top: y = 0 is row 719, y =
            // 700 is row 19.
            for (int y = int(cell.rect.y); y < int(cell.rect.YMax()); ++y) {
                const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(page->pixels) +
                                                                    (719 - y) * page->pitch);
                for (int x = int(cell.rect.x); x < int(cell.rect.XMax()); ++x) {
                    Uint8 r, g, b;
                    SDL_GetRGB(row[x], page->format, &r, &g, &b);
                    // The background's channels sum to about 100 and ivory's to about 722, so a
                    // pixel counts once roughly half of it is covered.
                    ink += r + g + b > 400 ? 1 : 0;
                }
            }
            SDL_UnlockSurface(page);
            EXPECT_GT(ink, 20) << cell.text->where << " \"" << cell.text->raw << "\" paints nothing";
        }
        // Page p starts at row p * 720, so the third page begins at 1440.
        SDL_Rect dst{0, int(p) * 720, 1280, 720};
        SDL_BlitSurface(page, nullptr, sheet, &dst);
        SDL_FreeSurface(page);
    }
    const std::filesystem::path file = std::filesystem::path(NAVAZ_BUILD_DIR) / "persian-texts.png";
    // A failed save is not fatal to the test, so the sheet is still freed.
    EXPECT_EQ(IMG_SavePNG(sheet, file.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(sheet);
    std::cout << "contact sheet: " << file.string() << " (" << texts.size() << " texts)\n";
}

} // namespace
