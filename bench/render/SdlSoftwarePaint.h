#pragma once
// The software paint the app drew with before its OpenGL renderer, kept only so the bench
// can measure the two side by side: SDL_Renderer's software back end painting the draw list
// in list order (triangles through SDL_RenderGeometry, no depth test, text as one cached
// texture a line). Not used by the app. Main thread only.

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"
#include "platform/FontSet.h"

namespace bench {

using platform::FontSet;
using platform::Log;

class SdlSoftwarePaint final : public engine::render::Renderer {
  public:
    // Paints through a renderer owned by someone else (the window).
    SdlSoftwarePaint(SDL_Renderer* renderer, Log& log, std::filesystem::path assetsPath,
                     int canvasWidth = 1280, int canvasHeight = 720);
    // Headless: paints into a software surface of the canvas size; no display needed.
    static std::unique_ptr<SdlSoftwarePaint> CreateOffscreen(Log& log, std::filesystem::path assetsPath,
                                                             int canvasWidth = 1280, int canvasHeight = 720);
    ~SdlSoftwarePaint() override;
    SdlSoftwarePaint(const SdlSoftwarePaint&) = delete;
    SdlSoftwarePaint& operator=(const SdlSoftwarePaint&) = delete;

    bool Ready() const { return renderer != nullptr && !fonts.Empty(); }

    engine::Vector2 CanvasSize() const override { return {float(canvasWidth), float(canvasHeight)}; }
    engine::render::TextMetrics& Metrics() override { return metrics; }
    void Render(const engine::render::DrawList& list, engine::Color clearColor) override;
    void Present() override;

    // The last painted pixels as ARGB8888, row-major, offscreen only.
    SDL_Surface* Surface() const { return surface; }

    FontSet& Fonts(bool bold = false) { return bold ? boldFonts : fonts; }

    // Images named "cache:NAME" come from this folder (downloaded pictures, avatars).
    void SetCachePath(std::filesystem::path path) { cachePath = std::move(path); }
    static constexpr std::string_view CachePrefix = "cache:";

  private:
    class FontMetrics final : public engine::render::TextMetrics {
      public:
        explicit FontMetrics(SdlSoftwarePaint& owner) : owner(owner) {}
        float Width(std::string_view displayText, float size, bool bold = false) override;
        float LineHeight(float size) override;

      private:
        SdlSoftwarePaint& owner;
    };
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        uint64_t lastUsed = 0;
        uint64_t failedAt = 0; // frame of the last failed load, 0 when loaded
    };

    SdlSoftwarePaint(Log& log, std::filesystem::path assetsPath, int canvasWidth, int canvasHeight);
    float OutputScale() const;
    CachedTexture* TextTexture(const std::string& text, int pixelSize, bool bold);
    CachedTexture* ImageTexture(const std::string& name);
    void DrawTriangles(const engine::render::DrawList& list, const engine::render::DrawCommand& cmd);
    void DrawText(const engine::render::DrawCommand& cmd);
    void ApplyClip();
    void Prune();

    Log& log;
    std::filesystem::path assetsPath;
    std::filesystem::path cachePath;
    std::unordered_map<std::string, bool> reportedImages;
    int canvasWidth;
    int canvasHeight;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr; // offscreen target, owned
    bool ownsRenderer = false;
    FontSet fonts;
    FontSet boldFonts;
    FontMetrics metrics{*this};
    std::unordered_map<std::string, CachedTexture> textTextures;
    // Widths of measured text, keyed like textTextures: layout asks for the same labels
    // every frame, and shaping them again each time costs more than painting them.
    struct CachedWidth {
        float width = 0;
        uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, CachedWidth> widths;
    std::unordered_map<std::string, CachedTexture> images;
    std::vector<SDL_Rect> clipStack;
    std::vector<SDL_Vertex> scratchVertices;
    std::vector<int> scratchIndices;
    uint64_t frame = 0;
};

} // namespace bench
