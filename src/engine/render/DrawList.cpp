/*
 * Turns shapes, images and text into one vertex buffer, one index buffer and a list of commands
 * kept in the order they were added. Shape methods work out corner points and pass them to
 * AddTriangles, which shifts their indices and extends the last command if texture and depth mode
 * still match. Text, clip and depth-clear commands hold no triangles, but they end such a run, so
 * what is added later stays behind them in order. Curved shapes share scratch vectors, whose
 * contents last only until the next such shape.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace engine::render {
namespace {

// Enough segments per corner that a 40 px radius still looks round at 2x scale.
int CornerSegments(float radius) {
    // Radius 20 gives 10 segments; below 8 the result stays at 3, and from 32 up at 16.
    return std::clamp(static_cast<int>(radius / 2.0f), 3, 16);
}

} // namespace

// Also puts the depth mode back to None, so a caller that wants depth must set it again for the
// next list.
void DrawList::Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
    depthMode = DepthMode::None;
}

// Makes sure the last command can take triangles of this texture and returns the index their first
// vertex will get. Call it before adding the vertices, and raise the command's indexCount
// afterwards.
uint32_t DrawList::BeginTriangles(std::string_view texture) {
    if (commands.empty() || commands.back().type != DrawCommandType::Triangles ||
        commands.back().texture != texture || commands.back().depth != depthMode) {
        DrawCommand cmd;
        cmd.type = DrawCommandType::Triangles;
        cmd.firstIndex = static_cast<uint32_t>(indices.size());
        cmd.texture = texture;
        cmd.depth = depthMode;
        commands.push_back(std::move(cmd));
    }
    return static_cast<uint32_t>(vertices.size());
}

void DrawList::AddTriangles(const DrawVertex* v, size_t vertexCount, const uint32_t* idx, size_t indexCount,
                            std::string_view texture) {
    // Leaving before BeginTriangles keeps an empty command out of the list.
    if (indexCount == 0) return;
    uint32_t base = BeginTriangles(texture);
    vertices.insert(vertices.end(), v, v + vertexCount);
    // Incoming indices count from the shape's own first vertex: with 10 vertices already stored,
    // index 2 becomes 12.
    for (size_t i = 0; i < indexCount; ++i)
        indices.push_back(base + idx[i]);
    commands.back().indexCount += static_cast<uint32_t>(indexCount);
}

void DrawList::AddTriangle(Vector2 a, Vector2 b, Vector2 c, Color color) {
    DrawVertex v[3] = {{a, color, {}}, {b, color, {}}, {c, color, {}}};
    uint32_t idx[3] = {0, 1, 2};
    AddTriangles(v, 3, idx, 3);
}

void DrawList::AddQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color color) {
    AddQuad(a, b, c, d, color, color, color, color);
}

// The corners must follow the outline in order, because the quad is split along a to c. With
// differing colours, that diagonal shapes the blend.
void DrawList::AddQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color ca, Color cb, Color cc, Color cd) {
    DrawVertex v[4] = {{a, ca, {}}, {b, cb, {}}, {c, cc, {}}, {d, cd, {}}};
    uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    AddTriangles(v, 4, idx, 6);
}

void DrawList::AddRect(const Rect& r, Color color) {
    AddQuad({r.x, r.y}, {r.XMax(), r.y}, {r.XMax(), r.YMax()}, {r.x, r.YMax()}, color);
}

// Draws a filled fan around the centre in the inner colour and, when spread is positive, a band
// outside it that blends to the outer colour. Vertex 0 is the centre, 1 to n the inner ring, n+1
// to 2n the outer ring.
void DrawList::AddRoundedShape(const Rect& r, float radius, Color inner, Color outer, float spread) {
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2.0f);
    if (r.width <= 0 || r.height <= 0) return;
    // Counts segments for the outer arc, the longer of the two. A radius of 0.5 or less gets a
    // single point per corner.
    const int seg = radius > 0.5f ? CornerSegments(radius + spread) : 0;
    // Outline points of the inner rounded rect, counter-clockwise from the bottom-right corner.
    const Vector2 centers[4] = {{r.XMax() - radius, r.y + radius},
                                {r.XMax() - radius, r.YMax() - radius},
                                {r.x + radius, r.YMax() - radius},
                                {r.x + radius, r.y + radius}};
    std::vector<Vector2>& ring = scratchRing;
    std::vector<Vector2>& dirs = scratchDirs;
    ring.clear();
    dirs.clear();
    for (int corner = 0; corner < 4; ++corner) {
        // Corner 0 sweeps from -90 to 0 degrees, corner 1 from 0 to 90, and so on round the shape.
        float start = (-90.0f + 90.0f * corner) * Deg2Rad;
        for (int s = 0; s <= seg; ++s) {
            // With a single point the angle is the middle of the sweep, so a square corner spreads
            // outwards along its diagonal.
            float a = start + (Pi / 2) * (seg ? float(s) / seg : 0.5f);
            Vector2 d{std::cos(a), std::sin(a)};
            ring.push_back(centers[corner] + d * radius);
            dirs.push_back(d);
        }
    }
    const size_t n = ring.size();
    std::vector<DrawVertex>& v = scratchVertices;
    std::vector<uint32_t>& idx = scratchIndices;
    v.clear();
    idx.clear();
    v.push_back({r.Center(), inner, {}});
    for (size_t i = 0; i < n; ++i)
        v.push_back({ring[i], inner, {}});
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the fan: with n = 16 the last triangle is 0, 16, 1.
        idx.insert(idx.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % n)});
    }
    if (spread > 0) {
        for (size_t i = 0; i < n; ++i)
            v.push_back({ring[i] + dirs[i] * spread, outer, {}});
        for (size_t i = 0; i < n; ++i) {
            // a and b are neighbours on the inner ring, d and c the outer points beside them. With
            // n = 4 and i = 3 they are a 4, b 1, c 5, d 8.
            uint32_t a = uint32_t(1 + i), b = uint32_t(1 + (i + 1) % n);
            uint32_t c = uint32_t(1 + n + (i + 1) % n), d = uint32_t(1 + n + i);
            idx.insert(idx.end(), {a, d, c, a, c, b});
        }
    }
    AddTriangles(v.data(), v.size(), idx.data(), idx.size());
}

void DrawList::AddRoundedRect(const Rect& r, float radius, Color color) {
    // Rounded shapes get a one-pixel fade at the rim, so small curves stay smooth however
    // few samples a pixel gets.
    if (radius >= 2 && r.width > 2 && r.height > 2) {
        // Insetting by half a pixel and spreading by one centres the fade on the real edge: full
        // colour ends 0.5 inside it and alpha reaches 0 at 0.5 outside.
        Rect inner{r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1};
        AddRoundedShape(inner, radius - 0.5f, color, color.WithAlpha(0), 1.0f);
        return;
    }
    AddRoundedShape(r, radius, color, color, 0);
}

// The colour is full over the whole of r and fades only outside it, reaching alpha 0 at the spread
// distance.
void DrawList::AddShadow(const Rect& r, float radius, float spread, Color color) {
    AddRoundedShape(r, radius, color, color.WithAlpha(0), spread);
}

// The stroke lies wholly inside r, as a closed strip between an outer and an inner ring.
void DrawList::AddRoundedRectOutline(const Rect& r, float radius, float t, Color color) {
    // At half the shorter side the inner edges meet, so a thicker stroke would turn the inner ring
    // inside out.
    t = std::min(t, std::min(r.width, r.height) / 2.0f);
    if (t <= 0) return;
    // The outer corner is at least as round as the stroke is thick, so the inner corner exists.
    radius = std::clamp(radius, t, std::min(r.width, r.height) / 2.0f);
    // Zero when the radius equals the stroke: the inner points of a corner then coincide and it is
    // sharp.
    const float innerR = radius - t;
    const int seg = CornerSegments(radius);
    const Vector2 centers[4] = {{r.XMax() - radius, r.y + radius},
                                {r.XMax() - radius, r.YMax() - radius},
                                {r.x + radius, r.YMax() - radius},
                                {r.x + radius, r.y + radius}};
    std::vector<DrawVertex>& v = scratchVertices;
    v.clear();
    for (int corner = 0; corner < 4; ++corner) {
        float start = (-90.0f + 90.0f * corner) * Deg2Rad;
        for (int s = 0; s <= seg; ++s) {
            float a = start + (Pi / 2) * float(s) / seg;
            Vector2 d{std::cos(a), std::sin(a)};
            // Outer and inner points alternate, so pair i sits at 2i and 2i + 1, which the index
            // loop below relies on.
            v.push_back({centers[corner] + d * radius, color, {}});
            v.push_back({centers[corner] + d * innerR, color, {}});
        }
    }
    const uint32_t n = static_cast<uint32_t>(v.size() / 2);
    std::vector<uint32_t>& idx = scratchIndices;
    idx.clear();
    for (uint32_t i = 0; i < n; ++i) {
        // The last pair joins the first: with n = 16 and i = 15, the indices are o0 30, i0 31, o1
        // 0, i1 1.
        uint32_t o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * ((i + 1) % n), i1 = 2 * ((i + 1) % n) + 1;
        idx.insert(idx.end(), {o0, o1, i1, o0, i1, i0});
    }
    AddTriangles(v.data(), v.size(), idx.data(), idx.size());
}

void DrawList::AddCircle(Vector2 c, float radius, Color color, int segments) {
    if (radius <= 0) return;
    // Without a given count, radius 5 gets 12 segments, 40 gets 40 and 100 gets 64.
    if (segments <= 0) segments = std::clamp(static_cast<int>(radius), 12, 64);
    std::vector<DrawVertex>& v = scratchVertices;
    std::vector<uint32_t>& idx = scratchIndices;
    v.clear();
    idx.clear();
    v.push_back({c, color, {}});
    for (int i = 0; i < segments; ++i) {
        float a = 2 * Pi * i / segments;
        v.push_back({c + Vector2{std::cos(a), std::sin(a)} * radius, color, {}});
        idx.insert(idx.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % segments)});
    }
    AddTriangles(v.data(), v.size(), idx.data(), idx.size());
}

void DrawList::AddLine(Vector2 a, Vector2 b, float width, Color color) {
    Vector2 d = (b - a).Normalized();
    // Without a direction there is no side to widen towards, so nothing is drawn.
    if (d == Vector2{}) return;
    // Half the width, at right angles to the line: from (0, 0) to (10, 0) with width 4, n is (0,
    // 2). The ends are not extended.
    Vector2 n{-d.y * width / 2, d.x * width / 2};
    AddQuad(a - n, b - n, b + n, a + n, color);
}

void DrawList::AddImage(std::string_view texture, const Rect& r, const Rect& uv, Color color) {
    // uv is top-left based, the rect bottom-left based: the rect's top edge takes uv.y.
    DrawVertex v[4] = {{{r.x, r.y}, color, {uv.x, uv.YMax()}},
                       {{r.XMax(), r.y}, color, {uv.XMax(), uv.YMax()}},
                       {{r.XMax(), r.YMax()}, color, {uv.XMax(), uv.y}},
                       {{r.x, r.YMax()}, color, {uv.x, uv.y}}};
    // Split along the top-left to bottom-right diagonal, as sprites are.
    uint32_t idx[6] = {3, 0, 1, 3, 1, 2};
    AddTriangles(v, 4, idx, 6, texture);
}

void DrawList::AddText(std::string_view displayText, Vector2 origin, float size, Color color, bool bold) {
    if (displayText.empty() || size <= 0 || color.a <= 0) return;
    DrawCommand cmd;
    cmd.type = DrawCommandType::Text;
    cmd.text = displayText;
    cmd.origin = origin;
    cmd.size = size;
    cmd.bold = bold;
    cmd.color = color;
    commands.push_back(std::move(cmd));
}

// Copied commands keep their own depth mode, and this list's current mode stays as it was.
void DrawList::Append(const DrawList& other) {
    // Both offsets must be read before anything is inserted, or the copied indices and ranges
    // would be shifted too far.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    const uint32_t firstIndex = static_cast<uint32_t>(indices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint32_t i : other.indices)
        indices.push_back(base + i);
    for (const DrawCommand& c : other.commands) {
        DrawCommand copy = c;
        copy.firstIndex += firstIndex;
        // Triangles that continue this list's last command join it, as if added here.
        if (copy.type == DrawCommandType::Triangles && !commands.empty() &&
            commands.back().type == DrawCommandType::Triangles && commands.back().texture == copy.texture &&
            commands.back().depth == copy.depth &&
            commands.back().firstIndex + commands.back().indexCount == copy.firstIndex) {
            commands.back().indexCount += copy.indexCount;
            continue;
        }
        commands.push_back(std::move(copy));
    }
}

// Records the rectangle as given, without combining it with an outer clip. The caller pairs it
// with PopClip.
void DrawList::PushClip(const Rect& rect) {
    DrawCommand cmd;
    cmd.type = DrawCommandType::PushClip;
    cmd.clip = rect;
    commands.push_back(std::move(cmd));
}

void DrawList::PopClip() {
    DrawCommand cmd;
    cmd.type = DrawCommandType::PopClip;
    commands.push_back(std::move(cmd));
}

// Takes its place among the commands; unlike Clear, it leaves the list's contents and current
// depth mode alone.
void DrawList::ClearDepth() {
    DrawCommand cmd;
    cmd.type = DrawCommandType::ClearDepth;
    commands.push_back(std::move(cmd));
}

} // namespace engine::render
