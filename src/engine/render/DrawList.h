#pragma once
// What the engine hands to a renderer for one frame: triangles (plain or textured),
// lines of text, clip rectangles and depth clears, in painting order. Coordinates are pixels
// of the logical canvas (1280x720 on the desktop) with the origin at the bottom-left and y
// up, like every other screen position in the engine; the renderer maps them to its output.
// Triangles of the 3D scene carry a depth per vertex and are drawn against a depth buffer,
// so what is nearer hides what is behind it pixel by pixel, whatever the order.
// Built and consumed on the main thread. Cleared, not freed, between frames.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine::render {

struct DrawVertex {
    Vector2 position;
    Color color;
    Vector2 uv; // 0..1 across the texture, top-left (0,0); ignored without a texture
    // For triangles drawn with a depth mode: -1 at the camera's near plane, 1 at its far
    // plane (the camera's projected depth, which varies linearly across a triangle on screen).
    float depth = 0;
    bool operator==(const DrawVertex&) const = default;
};

enum class DrawCommandType { Triangles, Text, PushClip, PopClip, ClearDepth };

// How triangles meet the depth buffer. UI ignores it; opaque meshes test and write it;
// see-through meshes, sprites and lines only test it, so what stands in front hides them.
enum class DepthMode : uint8_t { None, Test, TestAndWrite };

struct DrawCommand {
    DrawCommandType type = DrawCommandType::Triangles;
    // Triangles: a range of the index list.
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    // Triangles: an image file below the assets folder, or empty for flat colour.
    std::string texture;
    DepthMode depth = DepthMode::None;
    // Text: one line of display text whose baseline box starts at `origin` (bottom-left
    // of the line box), `size` pixels high, tinted by `color`.
    std::string text;
    Vector2 origin;
    float size = 0;
    bool bold = false;
    Color color;
    // PushClip: the rectangle later commands are cut to (intersected with the current one).
    // ClearDepth clears the depth buffer inside the current clip.
    Rect clip;
    bool operator==(const DrawCommand&) const = default;
};

class DrawList {
  public:
    void Clear();

    void AddTriangle(Vector2 a, Vector2 b, Vector2 c, Color color);
    void AddQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color color);
    void AddQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color ca, Color cb, Color cc, Color cd);
    void AddRect(const Rect& rect, Color color);
    // Corner radius is clamped to half the shorter side.
    void AddRoundedRect(const Rect& rect, float radius, Color color);
    void AddRoundedRectOutline(const Rect& rect, float radius, float thickness, Color color);
    // A rounded rectangle whose alpha fades out over `spread` pixels: a soft shadow.
    void AddShadow(const Rect& rect, float radius, float spread, Color color);
    void AddCircle(Vector2 center, float radius, Color color, int segments = 0);
    void AddLine(Vector2 a, Vector2 b, float width, Color color);
    // A textured rectangle; uv is the part of the image, top-left origin.
    void AddImage(std::string_view texture, const Rect& rect, const Rect& uv, Color color);
    // Arbitrary triangles; indices are relative to the given vertices.
    void AddTriangles(const DrawVertex* vertices, size_t vertexCount, const uint32_t* indices,
                      size_t indexCount, std::string_view texture = {});
    void AddText(std::string_view displayText, Vector2 origin, float size, Color color, bool bold = false);
    // Everything of another list after what this one holds (a graphic's cached drawing).
    void Append(const DrawList& other);
    void PushClip(const Rect& rect);
    void PopClip();
    // Triangles added from now on use this depth mode (None after Clear).
    void SetDepthMode(DepthMode mode) { depthMode = mode; }
    DepthMode CurrentDepthMode() const { return depthMode; }
    void ClearDepth();

    // Same commands, vertices and indices: a renderer need not draw such a frame again.
    bool operator==(const DrawList& other) const {
        return commands == other.commands && indices == other.indices && vertices == other.vertices;
    }

    const std::vector<DrawVertex>& Vertices() const { return vertices; }
    const std::vector<uint32_t>& Indices() const { return indices; }
    const std::vector<DrawCommand>& Commands() const { return commands; }

  private:
    // Starts (or continues) a triangles command for this texture and returns the base vertex.
    uint32_t BeginTriangles(std::string_view texture);
    void AddRoundedShape(const Rect& rect, float radius, Color inner, Color outer, float spread);

    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DrawCommand> commands;
    DepthMode depthMode = DepthMode::None;
    // Reused by the shape builders, so a frame of UI does not allocate for each shape.
    std::vector<Vector2> scratchRing, scratchDirs;
    std::vector<DrawVertex> scratchVertices;
    std::vector<uint32_t> scratchIndices;
};

} // namespace engine::render
