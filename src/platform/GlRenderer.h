#pragma once
// Draws the engine's draw lists with OpenGL 3.3 core, the same code for a window and for a
// headless run. A frame is drawn into a multisampled framebuffer of the output's size with a
// depth buffer (the 3D scene's triangles test and write depth per pixel; UI is drawn over it
// in list order), then resolved into the window's back buffer or, offscreen, into a picture
// that can be read back and saved as PNG.
//
// Text: each line of display text is rasterized once by the FontSet (SDL2_ttf) at the pixel
// size it is drawn at and kept in an atlas of alpha-only textures shared by all lines; flat
// triangles sample the atlas's white corner, so runs of text and shapes go out as one draw.
// Images below the assets folder (or "cache:NAME" in the cache folder) are loaded with
// SDL_image. Lines and images unused for a while are dropped.
//
// A frame whose draw list is the one drawn last is not drawn again (nor presented): an idle
// screen uploads nothing and costs the GPU nothing. Invalidate forces the next frame (the
// window was uncovered). How often frames come is the caller's business. Main thread only.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"
#include "platform/FontSet.h"
#include "platform/Picture.h"
#include "platform/ShelfPacker.h"

namespace platform {

class GlContext;
class Log;

// The canvas scaled by the largest factor that fits the output, centred (bars at the sides
// or top and bottom). Window events are mapped back through the same fit.
struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0; // output pixels, origin bottom-left
    float scale = 1;
};
Letterbox FitCanvas(int outputWidth, int outputHeight, int canvasWidth, int canvasHeight);

class GlRenderer final : public engine::render::Renderer {
  public:
    // Samples per pixel of the framebuffer drawn into (fewer where the driver has fewer).
    static constexpr int Samples = 4;

    // Draws through `context`: a window's (the canvas letterboxed into its drawable, shown
    // by Present) or an offscreen one (the canvas at its own size, read back by Surface).
    GlRenderer(std::unique_ptr<GlContext> context, Log& log, std::filesystem::path assetsPath,
               int canvasWidth = 1280, int canvasHeight = 720);
    // Headless: an offscreen context on Mesa's software rasterizer; no display needed.
    static std::unique_ptr<GlRenderer> CreateOffscreen(Log& log, std::filesystem::path assetsPath,
                                                       int canvasWidth = 1280, int canvasHeight = 720);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // False when there is no context, no shader program or no font (see the log).
    bool Ready() const { return ready && !fonts.Empty(); }

    engine::Vector2 CanvasSize() const override { return {float(canvasWidth), float(canvasHeight)}; }
    engine::render::TextMetrics& Metrics() override { return metrics; }
    void Render(const engine::render::DrawList& list, engine::Color clearColor) override;
    // Shows the frame in the window (its samples resolved into the back buffer, then swapped);
    // nothing when the frame was not drawn or offscreen.
    void Present() override;
    // The next frame is drawn even if its list is unchanged.
    void Invalidate() { dirty = true; }
    // Waits until everything submitted is drawn (benches time whole frames with it).
    void Finish();
    // The last drawn frame is still being drawn (its fence has not signalled).
    bool Drawing() override;

    // What was last drawn; offscreen only (a window's back buffer is undefined after
    // present): false, with a log error, otherwise or before the first frame.
    bool ReadPixels(Picture& out);
    // The same, written as PNG; false with a log error.
    bool SavePng(const std::filesystem::path& file);

    FontSet& Fonts(bool bold = false) { return bold ? boldFonts : fonts; }
    // Images named "cache:NAME" come from this folder (downloaded pictures, avatars).
    void SetCachePath(std::filesystem::path path) { cachePath = std::move(path); }
    static constexpr std::string_view CachePrefix = "cache:";

    // The driver, and how the context was made.
    const std::string& Description() const { return description; }

    // Counted since creation, for tests and the benches.
    struct Stats {
        uint64_t framesDrawn = 0;
        uint64_t framesSkipped = 0; // the list was the one drawn last
        uint64_t textureUploads = 0;
        uint64_t linesRasterized = 0; // text lines drawn into the atlas
        uint64_t linesMeasured = 0;   // text widths asked of the fonts
        int drawCalls = 0;            // in the last drawn frame
        int atlasPages = 0;
    };
    const Stats& GetStats() const { return stats; }

  private:
    // The multisampled frame into what is shown (the window's back buffer) or read back.
    void Resolve(int width, int height);
    class FontMetrics final : public engine::render::TextMetrics {
      public:
        explicit FontMetrics(GlRenderer& owner) : owner(owner) {}
        float Width(std::string_view displayText, float size, bool bold = false) override;
        float LineHeight(float size) override;

      private:
        GlRenderer& owner;
    };
    // Lines of text and widths are found by (text, pixel size, bold) without building a key.
    struct TextKey {
        std::string text;
        int pixels = 0;
        bool bold = false;
    };
    struct TextKeyView {
        std::string_view text;
        int pixels = 0;
        bool bold = false;
    };
    struct TextKeyHash {
        using is_transparent = void;
        size_t operator()(const TextKeyView& k) const;
        size_t operator()(const TextKey& k) const { return (*this)(TextKeyView{k.text, k.pixels, k.bold}); }
    };
    struct TextKeyEqual {
        using is_transparent = void;
        static TextKeyView View(const TextKey& k) { return {k.text, k.pixels, k.bold}; }
        static TextKeyView View(const TextKeyView& k) { return k; }
        template <class A, class B> bool operator()(const A& a, const B& b) const {
            const TextKeyView x = View(a), y = View(b);
            return x.pixels == y.pixels && x.bold == y.bold && x.text == y.text;
        }
    };
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct AtlasPage {
        unsigned texture = 0;
        ShelfPacker packer;
    };
    struct TextLine {
        int page = -1;
        ShelfPacker::Place place;
        int width = 0, height = 0; // pixels of the line, inside a one-pixel clear border
        uint64_t lastUsed = 0;
    };
    struct MeasuredWidth {
        float width = 0;
        uint64_t lastUsed = 0;
    };
    struct Image {
        unsigned texture = 0;
        uint64_t lastUsed = 0;
        uint64_t failedAt = 0; // frame of the last failed load
    };
    struct GlVertex {
        float x, y, depth;
        uint8_t rgba[4];
        float u, v;
    };
    // One draw call, or a depth clear (count 0, clearDepth set).
    struct Batch {
        unsigned texture = 0; // 0: not chosen yet (flat shapes only), the first atlas page then
        engine::render::DepthMode depth = engine::render::DepthMode::None;
        int scissor[4] = {0, 0, 0, 0};
        uint32_t first = 0;
        uint32_t count = 0;
        bool clearDepth = false;
    };

    bool Init();
    void Release();
    bool Output(int& width, int& height) const;
    float OutputScale() const;
    bool EnsureFramebuffers(int width, int height);
    const TextLine* Line(std::string_view text, int pixels, bool bold);
    Image* ImageTexture(const std::string& name);
    int NewPage(int width, int height);
    void BuildBatches(const engine::render::DrawList& list, const Letterbox& box);
    void AddText(const engine::render::DrawCommand& cmd, const TextLine* line, const Letterbox& box);
    void Draw(const Letterbox& box, int outputWidth, int outputHeight, engine::Color clear);
    void Prune();
    bool RetryDue() const;

    std::unique_ptr<GlContext> context;
    Log& log;
    std::filesystem::path assetsPath;
    std::filesystem::path cachePath;
    int canvasWidth;
    int canvasHeight;
    bool ready = false;
    bool window = false;
    std::string description;
    FontSet fonts;
    FontSet boldFonts;
    FontMetrics metrics{*this};
    Stats stats;

    unsigned program = 0;
    int transformLocation = -1;
    unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    unsigned whiteTexture = 0;
    int samples = Samples;
    int framebufferWidth = 0, framebufferHeight = 0;
    unsigned multisampleFramebuffer = 0, colorBuffer = 0, depthBuffer = 0;
    unsigned resolvedFramebuffer = 0, resolvedColor = 0; // offscreen only

    std::vector<AtlasPage> pages;
    std::unordered_map<TextKey, TextLine, TextKeyHash, TextKeyEqual> lines;
    std::unordered_map<TextKey, MeasuredWidth, TextKeyHash, TextKeyEqual> widths;
    std::unordered_map<std::string, Image, StringHash, std::equal_to<>> images;
    std::unordered_map<std::string, bool, StringHash, std::equal_to<>> reportedImages;
    bool reportedWideLine = false;

    // The frame being built.
    std::vector<GlVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Batch> batches;
    std::vector<engine::Rect> clipStack;

    // The frame drawn last, to tell an unchanged one.
    engine::render::DrawList last;
    engine::Color lastClear;
    int lastWidth = 0, lastHeight = 0;
    bool drawnOnce = false;
    bool dirty = true;
    bool drewThisFrame = false;
    // Signals when the last drawn frame's commands are done.
    void* drawnFence = nullptr;
    uint64_t earliestRetry = 0; // frame at which a missing image of the last frame is tried again

    Picture picture; // the last frame read back
    bool pictureStale = true;
    uint64_t frame = 0;
};

} // namespace platform
