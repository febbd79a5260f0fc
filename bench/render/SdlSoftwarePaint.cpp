/*
 * Paints an engine draw list through an SDL renderer, either one passed in or a software one
 * drawing into its own surface. Render walks the commands in list order, flipping the canvas's
 * upward y to SDL's downward one, and nested clips are kept on a stack. Text textures, pictures
 * and measured widths are cached and stamped with a frame counter that Render advances; Prune, at
 * the end of each Render, drops those long unused. Measuring and painting text both take their
 * pixel size from OutputScale, so layout matches the picture. Showing the result is a separate
 * call to Present.
 */
#include "SdlSoftwarePaint.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

namespace bench {

using platform::FontSet;
using platform::Log;
namespace {

// Clamping comes first, so a colour above 1 stays at 255 and does not wrap round. 0.5 becomes
// 127.5 and rounds to 128.
Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Textures not used for this many frames are freed; texts that change every frame
// (timers) would otherwise pile up.
constexpr uint64_t TextureLifetimeFrames = 90;
// Pictures stay longer (a page shown again a while later), but not for ever: avatars come and go.
constexpr uint64_t ImageLifetimeFrames = 2400;
// Compared with a strict "greater than": a picture that failed in frame 100 is tried again from
// frame 141 on.
constexpr uint64_t RetryFrames = 40;

} // namespace

// The common start of both ways to get a painter. Regular and bold faces live in separate font
// sets, and no renderer is assigned yet.
SdlSoftwarePaint::SdlSoftwarePaint(Log& log, std::filesystem::path assetsPath, int canvasWidth,
                                   int canvasHeight)
    : log(log), assetsPath(std::move(assetsPath)), canvasWidth(canvasWidth), canvasHeight(canvasHeight),
      fonts(log), boldFonts(log) {
    fonts.AddDefaultFonts();
    boldFonts.AddDefaultFonts(true);
}

// Borrows the caller's renderer: ownsRenderer is not set here, so the destructor leaves it alone.
SdlSoftwarePaint::SdlSoftwarePaint(SDL_Renderer* r, Log& log, std::filesystem::path assetsPath,
                                   int canvasWidth, int canvasHeight)
    : SdlSoftwarePaint(log, std::move(assetsPath), canvasWidth, canvasHeight) {
    renderer = r;
    if (renderer) {
        // SDL now maps canvas units to the window, so drawing code can stay in canvas units.
        // OutputScale reads back the scale this produces.
        SDL_RenderSetLogicalSize(renderer, canvasWidth, canvasHeight);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
}

std::unique_ptr<SdlSoftwarePaint>
SdlSoftwarePaint::CreateOffscreen(Log& log, std::filesystem::path assetsPath, int w, int h) {
    std::unique_ptr<SdlSoftwarePaint> r(new SdlSoftwarePaint(log, std::move(assetsPath), w, h));
    r->surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    // A failure is logged and the object is still returned, so a non-null result does not prove
    // that there is a renderer.
    if (!r->surface) {
        log.Error(std::string("offscreen surface: ") + SDL_GetError());
        return r;
    }
    r->renderer = SDL_CreateSoftwareRenderer(r->surface);
    if (!r->renderer) {
        log.Error(std::string("software renderer: ") + SDL_GetError());
        return r;
    }
    r->ownsRenderer = true;
    SDL_SetRenderDrawBlendMode(r->renderer, SDL_BLENDMODE_BLEND);
    return r;
}

// Textures go before the renderer they belong to, and the renderer before the surface it draws
// into. Only pictures need the null check, because a failed load is cached without a texture while
// TextTexture never stores a failed one.
SdlSoftwarePaint::~SdlSoftwarePaint() {
    for (auto& [k, t] : textTextures)
        SDL_DestroyTexture(t.texture);
    for (auto& [k, t] : images)
        if (t.texture) SDL_DestroyTexture(t.texture);
    if (ownsRenderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

// Output pixels per canvas unit. A 1280x720 canvas in a 1920x1080 window gives 1.5; painting into
// the own surface gives 1. The smaller axis counts, and the floor of 0.25 keeps the divisions by
// this value sound.
float SdlSoftwarePaint::OutputScale() const {
    float sx = 1, sy = 1;
    if (renderer && !surface) SDL_RenderGetScale(renderer, &sx, &sy);
    return std::max(0.25f, std::min(sx, sy));
}

float SdlSoftwarePaint::FontMetrics::Width(std::string_view text, float size, bool bold) {
    // Measured at the painted pixel size, so layout and painting agree on a scaled window.
    float scale = owner.OutputScale();
    int px = std::max(1, static_cast<int>(std::lround(size * scale)));
    // The key joins pixel size, weight and text, so 36 px bold and 36 px regular of one string are
    // separate entries. At scale 1.5 a size of 24 is measured at 36 px, and a width of 90 px is
    // returned as 60 units.
    std::string key = std::to_string(px) + (bold ? "b" : "r");
    key += '\x1f';
    key += text;
    auto it = owner.widths.find(key);
    if (it == owner.widths.end()) {
        float w = static_cast<float>(owner.Fonts(bold).Measure(text, px).width) / scale;
        it = owner.widths.emplace(std::move(key), CachedWidth{w, 0}).first;
    }
    it->second.lastUsed = owner.frame;
    return it->second.width;
}

float SdlSoftwarePaint::FontMetrics::LineHeight(float size) {
    float scale = owner.OutputScale();
    int px = std::max(1, static_cast<int>(std::lround(size * scale)));
    return static_cast<float>(owner.fonts.LineHeight(px)) / scale;
}

// Returns null when the text cannot be rendered. That failure is not cached, so the next draw
// tries again. After a change of scale the new pixel size makes new entries, and the old ones age
// out in Prune.
SdlSoftwarePaint::CachedTexture* SdlSoftwarePaint::TextTexture(const std::string& text, int pixelSize,
                                                               bool bold) {
    std::string key = std::to_string(pixelSize) + (bold ? "b" : "r");
    key += '\x1f';
    key += text;
    auto it = textTextures.find(key);
    if (it == textTextures.end()) {
        CachedTexture t;
        if (SDL_Surface* s = Fonts(bold).Render(text, pixelSize)) {
            t.texture = SDL_CreateTextureFromSurface(renderer, s);
            t.width = s->w;
            t.height = s->h;
            SDL_FreeSurface(s);
        }
        if (!t.texture) return nullptr;
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        it = textTextures.emplace(std::move(key), t).first;
    }
    it->second.lastUsed = frame;
    return &it->second;
}

SdlSoftwarePaint::CachedTexture* SdlSoftwarePaint::ImageTexture(const std::string& name) {
    auto it = images.find(name);
    // A failed load is tried again a second later: a downloaded picture may arrive meanwhile.
    if (it != images.end() && !it->second.texture && frame - it->second.failedAt > RetryFrames) {
        images.erase(it);
        it = images.end();
    }
    if (it == images.end()) {
        CachedTexture t;
        // A name that starts with CachePrefix is looked up, without the prefix, under cachePath;
        // others are looked up under assetsPath.
        const bool fromCache = name.rfind(CachePrefix, 0) == 0;
        // Names come from scene data and downloads; keep them inside their folder.
        std::filesystem::path rel(fromCache ? name.substr(CachePrefix.size()) : name);
        const std::filesystem::path& root = fromCache ? cachePath : assetsPath;
        // Joining an absolute path would discard the root, a ".." part could climb out of it, and
        // an empty root would make the path relative to the working directory.
        bool safe =
            !rel.empty() && !rel.is_absolute() && !root.empty() &&
            std::none_of(rel.begin(), rel.end(), [](const std::filesystem::path& p) { return p == ".."; });
        std::string problem;
        if (!safe) {
            problem = "image name outside its folder: " + name;
        } else if (SDL_Surface* s = IMG_Load((root / rel).c_str())) {
            t.texture = SDL_CreateTextureFromSurface(renderer, s);
            t.width = s->w;
            t.height = s->h;
            SDL_FreeSurface(s);
        } else {
            problem = "cannot load image " + name + ": " + IMG_GetError();
        }
        // Also reached when the file loaded but no texture could be made from it; problem is then
        // empty and the general message is used. The failed entry is cached, which spares the disk
        // until the retry is due.
        if (!t.texture) {
            t.failedAt = frame;
            // Reported once, not every frame or retry.
            if (!reportedImages[name]) log.Warning(problem.empty() ? "cannot use image " + name : problem);
            reportedImages[name] = true;
        }
        it = images.emplace(name, t).first;
    }
    it->second.lastUsed = frame;
    return it->second.texture ? &it->second : nullptr;
}

// Only the top of the stack is needed, since each rectangle was already cut to its parent when
// pushed. A null rectangle turns clipping off.
void SdlSoftwarePaint::ApplyClip() {
    if (clipStack.empty())
        SDL_RenderSetClipRect(renderer, nullptr);
    else
        SDL_RenderSetClipRect(renderer, &clipStack.back());
}

void SdlSoftwarePaint::DrawTriangles(const engine::render::DrawList& list,
                                     const engine::render::DrawCommand& cmd) {
    SDL_Texture* texture = nullptr;
    if (!cmd.texture.empty()) {
        CachedTexture* t = ImageTexture(cmd.texture);
        // A picture that is missing (or not downloaded yet) leaves its place empty rather
        // than a white block.
        if (!t) return;
        texture = t->texture;
    }
    const auto& verts = list.Vertices();
    const auto& idx = list.Indices();
    // SDL wants its own vertex layout and int indices; vertices are re-based to the command.
    uint32_t lo = UINT32_MAX, hi = 0;
    // Finds the span of vertices in use. Indices 100, 101, 102, 102, 103, 100 give lo 100 and hi
    // 103, so four vertices are copied and the indices become 0, 1, 2, 2, 3, 0.
    for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i) {
        lo = std::min(lo, idx[i]);
        hi = std::max(hi, idx[i]);
    }
    // True only for a command without indices, where both keep their starting values.
    if (lo > hi) return;
    scratchVertices.clear();
    for (uint32_t v = lo; v <= hi; ++v) {
        const auto& d = verts[v];
        SDL_Vertex s;
        // On a 720 high canvas, y 700 near the top becomes 20.
        s.position = {d.position.x, float(canvasHeight) - d.position.y};
        s.color = {ToByte(d.color.r), ToByte(d.color.g), ToByte(d.color.b), ToByte(d.color.a)};
        s.tex_coord = {d.uv.x, d.uv.y};
        scratchVertices.push_back(s);
    }
    scratchIndices.clear();
    for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i)
        scratchIndices.push_back(static_cast<int>(idx[i] - lo));
    SDL_RenderGeometry(renderer, texture, scratchVertices.data(), static_cast<int>(scratchVertices.size()),
                       scratchIndices.data(), static_cast<int>(scratchIndices.size()));
}

void SdlSoftwarePaint::DrawText(const engine::render::DrawCommand& cmd) {
    float scale = OutputScale();
    int px = std::max(1, static_cast<int>(std::lround(cmd.size * scale)));
    CachedTexture* t = TextTexture(cmd.text, px, cmd.bold);
    if (!t) return;
    // Colour is set on the texture at each draw and is not part of the cache key, so one string in
    // two colours shares a texture.
    SDL_SetTextureColorMod(t->texture, ToByte(cmd.color.r), ToByte(cmd.color.g), ToByte(cmd.color.b));
    SDL_SetTextureAlphaMod(t->texture, ToByte(cmd.color.a));
    // The origin is the lower left corner, while SDL wants the upper one. With canvas height 720,
    // origin y 100 and a 36 px high texture at scale 1.5, the height is 24 and the top is 720 -
    // 100 - 24 = 596.
    SDL_FRect dst{cmd.origin.x, float(canvasHeight) - cmd.origin.y - t->height / scale, t->width / scale,
                  t->height / scale};
    SDL_RenderCopyF(renderer, t->texture, nullptr, &dst);
}

void SdlSoftwarePaint::Render(const engine::render::DrawList& list, engine::Color clear) {
    if (!renderer) return;
    // Advanced before drawing, so whatever this list uses carries the current number when Prune
    // runs.
    ++frame;
    clipStack.clear();
    ApplyClip();
    SDL_SetRenderDrawColor(renderer, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), 255);
    SDL_RenderClear(renderer);
    using engine::render::DrawCommandType;
    for (const auto& cmd : list.Commands()) {
        switch (cmd.type) {
        case DrawCommandType::Triangles:
            DrawTriangles(list, cmd);
            break;
        case DrawCommandType::Text:
            DrawText(cmd);
            break;
        case DrawCommandType::PushClip: {
            const auto& c = cmd.clip;
            // The rectangle's upper edge, YMax, becomes SDL's y. With canvas height 720, y 100 and
            // height 50.5, the top is floor(569.5) = 569 and the height 51, which ends at 620.
            SDL_Rect r{static_cast<int>(std::floor(c.x)),
                       static_cast<int>(std::floor(float(canvasHeight) - c.YMax())),
                       static_cast<int>(std::ceil(c.width)), static_cast<int>(std::ceil(c.height))};
            if (!clipStack.empty()) {
                SDL_Rect both;
                // Without an overlap an empty rectangle is still pushed, so the matching PopClip
                // removes this one and not its parent.
                if (!SDL_IntersectRect(&clipStack.back(), &r, &both)) both = {r.x, r.y, 0, 0};
                r = both;
            }
            clipStack.push_back(r);
            ApplyClip();
            break;
        }
        case DrawCommandType::ClearDepth: // painted in list order, without depth
            break;
        case DrawCommandType::PopClip:
            if (!clipStack.empty()) clipStack.pop_back();
            ApplyClip();
            break;
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    Prune();
}

void SdlSoftwarePaint::Present() {
    if (renderer) SDL_RenderPresent(renderer);
}

// Stamps never run ahead of frame, so the unsigned differences cannot wrap. A text last used in
// frame 100 is freed at the end of frame 191. The entries hold raw SDL pointers, so each texture
// must be destroyed before its entry is erased.
void SdlSoftwarePaint::Prune() {
    for (auto it = images.begin(); it != images.end();) {
        if (frame - it->second.lastUsed > ImageLifetimeFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(widths, [&](const auto& w) { return frame - w.second.lastUsed > TextureLifetimeFrames; });
    for (auto it = textTextures.begin(); it != textTextures.end();) {
        if (frame - it->second.lastUsed > TextureLifetimeFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = textTextures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace bench
