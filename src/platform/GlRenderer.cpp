/*
 * Draws a DrawList with OpenGL into a multisampled framebuffer, for a window or for reading back
 * as a picture. Render skips a list equal to the last one drawn; otherwise it turns the commands
 * into vertex and index arrays with a list of batches, draws those, and drops text and pictures
 * that have gone unused. Text lines live in shared atlas textures and pictures in their own,
 * stamped with the frame of their last use. A window shows a frame only when Present follows
 * Render, while an offscreen frame is resolved inside Render and fetched by ReadPixels.
 */
#include "platform/GlRenderer.h"

#include <SDL_image.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/GlContext.h"
#include "platform/Log.h"

namespace platform {
namespace {

using engine::render::DepthMode;
using engine::render::DrawCommand;
using engine::render::DrawCommandType;
using engine::render::DrawList;

// Lines of text unused for this many frames are dropped; texts that change every frame
// (timers) would otherwise pile up.
constexpr uint64_t LineLifetimeFrames = 90;
// Pictures stay longer (a page shown again a while later), but not for ever: avatars come and go.
constexpr uint64_t ImageLifetimeFrames = 2400;
// A picture that failed to load is tried again after this many frames: a download may land.
constexpr uint64_t RetryFrames = 40;
// The smallest side of an atlas page in texels; a line that needs more gets a larger page.
constexpr int AtlasSize = 2048;

// The locations 0, 1 and 2 must match the attribute pointers set in Init. Depth goes through
// unchanged, with w = 1, so no perspective division alters it.
constexpr const char* VertexShader = R"(#version 330 core
layout(location = 0) in vec3 position; // canvas x, y and projected depth
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform vec4 transform; // canvas to clip space: scale, then offset
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = vec4(position.xy * transform.xy + transform.zw, position.z, 1.0);
    vColor = color;
    vUv = uv;
}
)";

// Atlas texels read as white with the coverage in alpha, so the product gives text the vertex
// colour, and a white texel leaves a flat shape's colour as it is.
constexpr const char* FragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D image;
out vec4 fragment;
void main() {
    fragment = vColor * texture(image, vUv);
}
)";

uint8_t ToByte(float v) {
    // Clamped before scaling, so 1.2 gives 255 instead of wrapping round; 0.5 gives 127.5, rounded
    // to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Returns 0 with the driver's log in problem when the source does not compile; the failed shader
// is already deleted then.
GLuint Compile(GLenum type, const char* source, std::string& problem) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        problem = text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// An alpha-only texture read as white with that alpha, so text and flat shapes share a shader.
void AlphaTexture(GLuint texture, int width, int height, const void* pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are one byte a pixel with no padding. With GL's default alignment of 4, a row of 7
    // pixels would be read as 8 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

// Scales the canvas to the largest size that fits and centres it. A 1280x720 canvas on 1920x1200
// has ratios 1.5 and 1.67; the smaller gives 1920x1080 at x 0, y 60. A size of zero or less
// returns the default Letterbox.
Letterbox FitCanvas(int outputWidth, int outputHeight, int canvasWidth, int canvasHeight) {
    Letterbox box;
    if (outputWidth <= 0 || outputHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return box;
    box.scale = std::min(float(outputWidth) / float(canvasWidth), float(outputHeight) / float(canvasHeight));
    box.width = std::min(outputWidth, static_cast<int>(std::lround(canvasWidth * box.scale)));
    box.height = std::min(outputHeight, static_cast<int>(std::lround(canvasHeight * box.scale)));
    box.x = (outputWidth - box.width) / 2;
    box.y = (outputHeight - box.height) / 2;
    return box;
}

// Size and weight are mixed in so that one text used at several sizes does not land on a single
// hash value.
size_t GlRenderer::TextKeyHash::operator()(const TextKeyView& k) const {
    return std::hash<std::string_view>{}(k.text) ^ (static_cast<size_t>(k.pixels) * 0x9E3779B97F4A7C15ull) ^
           (k.bold ? 0x5bd1e995u : 0u);
}

GlRenderer::GlRenderer(std::unique_ptr<GlContext> ctx, Log& log, std::filesystem::path assetsPath, int cw,
                       int ch)
    : context(std::move(ctx)), log(log), assetsPath(std::move(assetsPath)), canvasWidth(cw), canvasHeight(ch),
      fonts(log), boldFonts(log) {
    fonts.AddDefaultFonts();
    boldFonts.AddDefaultFonts(true);
    // A null context is accepted: ready stays false and drawing does nothing, while text can still
    // be measured, at scale 1.
    ready = context && Init();
}

std::unique_ptr<GlRenderer> GlRenderer::CreateOffscreen(Log& log, std::filesystem::path assetsPath, int w,
                                                        int h) {
    // The result is never null, even when no context could be made; the renderer is then simply
    // not ready.
    return std::make_unique<GlRenderer>(CreateOffscreenGlContext(log), log, std::move(assetsPath), w, h);
}

GlRenderer::~GlRenderer() {
    // GL names can be deleted only with their own context current. This runs in the destructor's
    // body, before the context member itself is destroyed.
    if (context && context->MakeCurrent()) Release();
}

// Sets up the program, vertex layout and white texture that later frames rely on. When a later
// step fails, what was made so far stays in the members, and Release deletes it.
bool GlRenderer::Init() {
    if (!context->MakeCurrent()) {
        log.Error("renderer: the OpenGL context cannot be made current");
        return false;
    }
    // epoxy gives the version as ten times the major number plus the minor, so 3.3 is 33.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        log.Error("renderer: OpenGL 3.3 core is needed, the driver gives " +
                  std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))));
        return false;
    }
    int w = 0, h = 0;
    // Only the return value matters here: it tells a window from an offscreen context. The size is
    // asked again for each frame.
    window = context->DrawableSize(w, h);
    description = std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", " +
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + " (" + context->Description() +
                  ")";

    std::string problem;
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexShader, problem);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, FragmentShader, problem) : 0;
    if (!vs || !fs) {
        log.Error("renderer: shader: " + problem);
        if (vs) glDeleteShader(vs);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion; it goes when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char text[1024] = {};
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        log.Error(std::string("renderer: shader program: ") + text);
        return false;
    }
    glUseProgram(program);
    transformLocation = glGetUniformLocation(program, "transform");
    // Texture unit 0 is the one Draw activates. Setting a uniform this way needs the program in
    // use, hence glUseProgram above.
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    glGenVertexArrays(1, &vertexArray);
    // The vertex array remembers the attribute layout and the index buffer binding, so it must be
    // bound before the calls below; Draw then gets both back by binding it.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, x)));
    glEnableVertexAttribArray(1);
    // GL_TRUE normalises the bytes, so 255 arrives in the shader as 1.0.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, rgba)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, u)));

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    AlphaTexture(whiteTexture, 2, 2, white);
    ++stats.textureUploads;

    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The driver's limit caps the sample count. Zero is valid and gives ordinary storage without
    // multisampling.
    samples = std::clamp(maxSamples, 0, Samples);

    // GL keeps an error until it is asked for, so this one check covers the calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        log.Error("renderer: OpenGL error " + std::to_string(e) + " while starting");
        return false;
    }
    return true;
}

// Needs the context current. It also cleans up after an Init that stopped part-way, so names still
// at zero are passed over.
void GlRenderer::Release() {
    if (drawnFence) glDeleteSync(static_cast<GLsync>(drawnFence));
    drawnFence = nullptr;
    for (AtlasPage& p : pages)
        if (p.texture) glDeleteTextures(1, &p.texture);
    for (auto& [name, image] : images)
        if (image.texture) glDeleteTextures(1, &image.texture);
    if (whiteTexture) glDeleteTextures(1, &whiteTexture);
    if (multisampleFramebuffer) glDeleteFramebuffers(1, &multisampleFramebuffer);
    if (resolvedFramebuffer) glDeleteFramebuffers(1, &resolvedFramebuffer);
    const GLuint renderbuffers[3] = {colorBuffer, depthBuffer, resolvedColor};
    // GL ignores zeros in this list, so buffers that were never made need no test.
    glDeleteRenderbuffers(3, renderbuffers);
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (program) glDeleteProgram(program);
}

// The size to draw at, in pixels: the window's drawable, or the canvas itself offscreen. False for
// an empty area, such as a minimised window.
bool GlRenderer::Output(int& width, int& height) const {
    if (!window || !context->DrawableSize(width, height)) {
        width = canvasWidth;
        height = canvasHeight;
    }
    return width > 0 && height > 0;
}

float GlRenderer::OutputScale() const {
    int w = 0, h = 0;
    if (!ready || !Output(w, h)) return 1;
    // BuildBatches applies the same floor of 0.25 to the text size. The two must stay equal, or
    // text would be measured at one size and drawn at another.
    return std::max(0.25f, FitCanvas(w, h, canvasWidth, canvasHeight).scale);
}

// Keeps the framebuffer names and gives their buffers new storage when the output size changes. It
// returns at once when the size is the same.
bool GlRenderer::EnsureFramebuffers(int width, int height) {
    if (width == framebufferWidth && height == framebufferHeight && multisampleFramebuffer) return true;
    if (!multisampleFramebuffer) {
        glGenFramebuffers(1, &multisampleFramebuffer);
        glGenRenderbuffers(1, &colorBuffer);
        glGenRenderbuffers(1, &depthBuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // Depth needs the same sample count as colour, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!window) {
        // glReadPixels cannot read a multisampled framebuffer, so an offscreen picture needs this
        // second, single-sampled one. A window resolves into its own back buffer instead.
        if (!resolvedFramebuffer) {
            glGenFramebuffers(1, &resolvedFramebuffer);
            glGenRenderbuffers(1, &resolvedColor);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, resolvedColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, resolvedFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColor);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        log.Error("renderer: the " + std::to_string(width) + "x" + std::to_string(height) +
                  " framebuffer is not complete");
        // No valid output has size zero, so this makes the next call build the storage again
        // rather than take the early return.
        framebufferWidth = framebufferHeight = 0;
        return false;
    }
    framebufferWidth = width;
    framebufferHeight = height;
    return true;
}

float GlRenderer::FontMetrics::Width(std::string_view text, float size, bool bold) {
    // Measured at the drawn pixel size, so layout and drawing agree on a scaled window.
    const float scale = owner.OutputScale();
    const int px = std::max(1, static_cast<int>(std::lround(size * scale)));
    const TextKeyView key{text, px, bold};
    auto it = owner.widths.find(key);
    if (it == owner.widths.end()) {
        const float w = static_cast<float>(owner.Fonts(bold).Measure(text, px).width) / scale;
        ++owner.stats.linesMeasured;
        it = owner.widths.emplace(TextKey{std::string(text), px, bold}, MeasuredWidth{w, 0}).first;
    }
    it->second.lastUsed = owner.frame;
    return it->second.width;
}

float GlRenderer::FontMetrics::LineHeight(float size) {
    const float scale = owner.OutputScale();
    const int px = std::max(1, static_cast<int>(std::lround(size * scale)));
    return static_cast<float>(owner.fonts.LineHeight(px)) / scale;
}

// Makes an atlas page of at least AtlasSize on each side, larger for a larger line, and returns
// its index, or -1 when the driver does not allow such a texture.
int GlRenderer::NewPage(int width, int height) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    width = std::max(width, AtlasSize);
    height = std::max(height, AtlasSize);
    if (width > maxSize || height > maxSize) return -1;
    // A slot whose texture was dropped is used again. Slots are never erased, because each cached
    // line holds its page as an index into this vector.
    size_t slot = 0;
    while (slot < pages.size() && pages[slot].texture)
        ++slot;
    if (slot == pages.size()) pages.push_back({0, ShelfPacker(width, height)});
    AtlasPage& page = pages[slot];
    page.packer = ShelfPacker(width, height);
    glGenTextures(1, &page.texture);
    AlphaTexture(page.texture, width, height, nullptr);
    // The white corner flat shapes sample, so they can share a draw with text.
    const uint8_t white[4] = {255, 255, 255, 255};
    // Must be the first Add on the new packer: the upload below writes at 0,0 and flat shapes
    // sample uv 0,0, so the first place has to be that corner. Prune counts this entry as well.
    page.packer.Add(2, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RED, GL_UNSIGNED_BYTE, white);
    stats.textureUploads += 2;
    return static_cast<int>(slot);
}

// Finds the line in the atlas or rasterises it and puts it there. The pointer is to the cached
// entry, which a later Prune may erase, so it must not be kept between frames. Null means empty
// text, a failed rendering or a line too large for a texture.
const GlRenderer::TextLine* GlRenderer::Line(std::string_view text, int pixels, bool bold) {
    const TextKeyView key{text, pixels, bold};
    auto it = lines.find(key);
    if (it != lines.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    SDL_Surface* s = Fonts(bold).Render(text, pixels);
    if (!s) return nullptr;
    ++stats.linesRasterized;
    TextLine line;
    line.width = s->w;
    line.height = s->h;
    line.lastUsed = frame;
    // A clear border of one pixel keeps neighbours out of the filtered edge.
    const int w = s->w + 2, h = s->h + 2;
    std::optional<ShelfPacker::Place> place;
    // The first live page with room takes the line; a new page is made only when none has any.
    for (size_t p = 0; p < pages.size() && !place; ++p)
        if (pages[p].texture && (place = pages[p].packer.Add(w, h))) line.page = static_cast<int>(p);
    if (!place) {
        line.page = NewPage(w, h);
        if (line.page >= 0) place = pages[line.page].packer.Add(w, h);
    }
    if (!place) {
        if (!reportedWideLine) log.Warning("renderer: a line of text larger than a texture is not drawn");
        reportedWideLine = true;
        SDL_FreeSurface(s);
        return nullptr;
    }
    line.place = *place;
    // FontSet lines are white with the coverage in alpha; the atlas keeps the alpha.
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 0);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            alpha[static_cast<size_t>(y + 1) * w + x + 1] = static_cast<uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    glBindTexture(GL_TEXTURE_2D, pages[line.page].texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, place->x, place->y, w, h, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
    ++stats.textureUploads;
    return &lines.emplace(TextKey{std::string(text), pixels, bold}, line).first->second;
}

// Returns the picture's cache entry, loading it on first use, or null while it cannot be used. A
// failure is cached as well, with texture 0, so that the file is not opened again every frame.
GlRenderer::Image* GlRenderer::ImageTexture(const std::string& name) {
    auto it = images.find(name);
    // With a failure at frame 100 and RetryFrames 40, frame 140 still waits and frame 141 tries
    // again. The due frame computed below must agree with this test.
    if (it != images.end() && !it->second.texture && frame - it->second.failedAt > RetryFrames) {
        images.erase(it);
        it = images.end();
    }
    if (it == images.end()) {
        Image image;
        const bool fromCache = name.rfind(CachePrefix, 0) == 0;
        // Names come from scene data and downloads; keep them inside their folder.
        std::filesystem::path rel(fromCache ? name.substr(CachePrefix.size()) : name);
        const std::filesystem::path& root = fromCache ? cachePath : assetsPath;
        // An absolute path would replace the root when joined to it, and a ".." part could climb
        // out of it. An unset root is refused as well, since the name would then be looked up in
        // the working directory.
        const bool safe =
            !rel.empty() && !rel.is_absolute() && !root.empty() &&
            std::none_of(rel.begin(), rel.end(), [](const std::filesystem::path& p) { return p == ".."; });
        std::string problem;
        if (!safe) {
            problem = "image name outside its folder: " + name;
        } else if (SDL_Surface* loaded = IMG_Load((root / rel).c_str())) {
            if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0)) {
                glGenTextures(1, &image.texture);
                glBindTexture(GL_TEXTURE_2D, image.texture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                // GL counts the row length in pixels and SDL in bytes; this format has four bytes
                // a pixel.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             rgba->pixels);
                // Line uploads its text without setting the row length, so a value left here would
                // skew it.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                // Icons are often drawn smaller than their files: mipmaps keep them smooth.
                glGenerateMipmap(GL_TEXTURE_2D);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                ++stats.textureUploads;
                SDL_FreeSurface(rgba);
            }
            SDL_FreeSurface(loaded);
        } else {
            problem = "cannot load image " + name + ": " + IMG_GetError();
        }
        if (!image.texture) {
            image.failedAt = frame;
            // Reported once, not every frame or retry.
            auto [reported, first] = reportedImages.emplace(name, true);
            if (first) log.Warning(problem.empty() ? "cannot use image " + name : problem);
        }
        it = images.emplace(name, image).first;
    }
    it->second.lastUsed = frame;
    if (!it->second.texture) {
        const uint64_t due = it->second.failedAt + RetryFrames + 1;
        // Keeps the earliest retry among the missing pictures of this list; 0 stands for none.
        // Through RetryDue it lets a list that has not changed be drawn again, without which a
        // picture that arrived late would not appear.
        if (!earliestRetry || due < earliestRetry) earliestRetry = due;
        return nullptr;
    }
    return &it->second;
}

// Appends the line as a quad of four vertices and six indices. The caller must have opened a
// fitting batch first and must add the indices to its count.
void GlRenderer::AddText(const DrawCommand& cmd, const TextLine* line, const Letterbox& box) {
    const AtlasPage& page = pages[line->page];
    // On whole output pixels, one texel a pixel: text stays as sharp as the font drew it.
    const float sx = float(box.width) / float(canvasWidth), sy = float(box.height) / float(canvasHeight);
    // Rounds in output pixels and converts back to canvas units: at scale 1.5, x 10.1 is 15.15
    // pixels, rounded to 15, which is 10.0 again.
    const float x0 = std::round(cmd.origin.x * sx) / sx, y0 = std::round(cmd.origin.y * sy) / sy;
    const float x1 = x0 + line->width / sx, y1 = y0 + line->height / sy;
    const float pw = float(page.packer.Width()), ph = float(page.packer.Height());
    const float u0 = (line->place.x + 1) / pw, u1 = (line->place.x + 1 + line->width) / pw;
    const float v0 = (line->place.y + 1) / ph, v1 = (line->place.y + 1 + line->height) / ph;
    const uint8_t c[4] = {ToByte(cmd.color.r), ToByte(cmd.color.g), ToByte(cmd.color.b), ToByte(cmd.color.a)};
    // Taken before the corners are added, so that the quad's indices start at its own first
    // vertex.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    // The atlas's first row is the line's top.
    vertices.push_back({x0, y0, 0, {c[0], c[1], c[2], c[3]}, u0, v1});
    vertices.push_back({x1, y0, 0, {c[0], c[1], c[2], c[3]}, u1, v1});
    vertices.push_back({x1, y1, 0, {c[0], c[1], c[2], c[3]}, u1, v0});
    vertices.push_back({x0, y1, 0, {c[0], c[1], c[2], c[3]}, u0, v0});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        indices.push_back(base + i);
}

// Turns the commands into batches, each a stretch of the index array drawn with one texture, depth
// mode and scissor. The order of the commands is kept, as blending depends on it, so only
// neighbours are merged.
void GlRenderer::BuildBatches(const DrawList& list, const Letterbox& box) {
    const auto& source = list.Vertices();
    const auto& sourceIndices = list.Indices();
    // The list's vertices keep their positions at the front of the array, so its indices can be
    // copied unchanged; text quads are added behind them.
    vertices.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const auto& v = source[i];
        vertices[i] = {
            v.position.x, v.position.y,
            v.depth,      {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)},
            v.uv.x,       v.uv.y};
    }
    indices.clear();
    batches.clear();
    clipStack.clear();
    // Starts empty for each list; ImageTexture fills it in again from the pictures this list uses.
    earliestRetry = 0;

    // Converts a canvas rectangle to output pixels. Both edges are rounded, not the width, so
    // clips that touch on the canvas also touch on screen: at scale 1.5, x 10 with width 25 runs
    // from 15 to 52.5, rounded to 53, which is 38 pixels.
    auto scissorOf = [&](const engine::Rect& c, int out[4]) {
        const float sx = float(box.width) / float(canvasWidth), sy = float(box.height) / float(canvasHeight);
        const int x0 = std::clamp(static_cast<int>(std::lround(c.x * sx)), 0, box.width);
        const int y0 = std::clamp(static_cast<int>(std::lround(c.y * sy)), 0, box.height);
        const int x1 = std::clamp(static_cast<int>(std::lround(c.XMax() * sx)), x0, box.width);
        const int y1 = std::clamp(static_cast<int>(std::lround(c.YMax() * sy)), y0, box.height);
        out[0] = box.x + x0;
        out[1] = box.y + y0;
        out[2] = x1 - x0;
        out[3] = y1 - y0;
    };
    // Tells whether flat shapes can draw with this texture, which needs white at uv 0,0. It must
    // not be asked about 0, since a dropped page also holds texture 0 and would match.
    auto isAtlas = [&](GLuint t) {
        if (t == whiteTexture) return true;
        return std::any_of(pages.begin(), pages.end(), [&](const AtlasPage& p) { return p.texture == t; });
    };

    Batch current;
    current.scissor[0] = box.x, current.scissor[1] = box.y, current.scissor[2] = box.width,
    current.scissor[3] = box.height;
    // Closes the current batch and starts the next one where the index array now ends. Scissor and
    // depth mode carry over; an empty batch is not stored.
    auto flush = [&] {
        if (current.count > 0) batches.push_back(current);
        current.first = static_cast<uint32_t>(indices.size());
        current.count = 0;
        current.texture = 0;
    };
    // Starts a new draw unless the current one can take triangles of this texture (0: flat,
    // which any atlas page can draw) and depth mode.
    auto use = [&](GLuint texture, DepthMode depth) {
        const bool textureFits =
            texture == 0 ? current.texture == 0 || isAtlas(current.texture)
                         : current.texture == texture || (current.texture == 0 && isAtlas(texture));
        if (current.count > 0 && (!textureFits || current.depth != depth)) flush();
        // Flat triangles already in the batch take on this atlas page too, which works because
        // their uv points at its white corner.
        if (texture) current.texture = texture;
        current.depth = depth;
    };
    auto setClip = [&] {
        int s[4];
        if (clipStack.empty())
            s[0] = box.x, s[1] = box.y, s[2] = box.width, s[3] = box.height;
        else
            scissorOf(clipStack.back(), s);
        // A clip that comes to the same pixels does not split the draw.
        if (std::equal(s, s + 4, current.scissor)) return;
        flush();
        std::copy(s, s + 4, current.scissor);
    };

    for (const DrawCommand& cmd : list.Commands()) {
        switch (cmd.type) {
        case DrawCommandType::Triangles: {
            if (cmd.indexCount == 0) break;
            GLuint texture = 0;
            if (!cmd.texture.empty()) {
                const Image* image = ImageTexture(cmd.texture);
                // A picture that is missing (or not downloaded yet) leaves its place empty.
                if (!image) break;
                texture = image->texture;
            } else {
                // Flat shapes sample the white corner, whatever uv they were given.
                uint32_t lo = UINT32_MAX, hi = 0;
                for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i)
                    lo = std::min(lo, sourceIndices[i]), hi = std::max(hi, sourceIndices[i]);
                // Rewrites the whole span from the lowest to the highest index, including vertices
                // in between that this command does not use. A flat command's vertices must
                // therefore not be interleaved with those of a textured one.
                for (uint32_t v = lo; v <= hi && v < vertices.size(); ++v)
                    vertices[v].u = vertices[v].v = 0;
            }
            use(texture, cmd.depth);
            indices.insert(indices.end(), sourceIndices.begin() + cmd.firstIndex,
                           sourceIndices.begin() + cmd.firstIndex + cmd.indexCount);
            current.count += cmd.indexCount;
            break;
        }
        case DrawCommandType::Text: {
            const size_t before = indices.size();
            const float scale = std::max(0.25f, box.scale);
            const int px = std::max(1, static_cast<int>(std::lround(cmd.size * scale)));
            // Can add or refill an atlas page, so the page's texture is looked up only after this
            // call.
            const TextLine* line = Line(cmd.text, px, cmd.bold);
            if (!line) break;
            use(pages[line->page].texture, DepthMode::None);
            AddText(cmd, line, box);
            current.count += static_cast<uint32_t>(indices.size() - before);
            break;
        }
        case DrawCommandType::PushClip: {
            engine::Rect r = cmd.clip;
            // Each entry on the stack is already cut to the one below it, so comparing with the
            // top is enough. A clip from 80 to 150 inside one from 0 to 100 leaves 80 to 100;
            // clips that do not meet leave a width or height of 0, and nothing is drawn.
            if (!clipStack.empty()) {
                const engine::Rect& top = clipStack.back();
                const float x0 = std::max(r.x, top.x), y0 = std::max(r.y, top.y);
                const float x1 = std::min(r.XMax(), top.XMax()), y1 = std::min(r.YMax(), top.YMax());
                r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
            }
            clipStack.push_back(r);
            setClip();
            break;
        }
        case DrawCommandType::PopClip:
            // A pop without a push is ignored; with the stack empty, setClip goes back to the
            // whole canvas.
            if (!clipStack.empty()) clipStack.pop_back();
            setClip();
            break;
        case DrawCommandType::ClearDepth: {
            // Triangles queued so far must be drawn against the old depth, so they are closed off
            // first. The clear is a batch of its own with the current scissor, and so wipes depth
            // only inside the active clip.
            flush();
            Batch clear = current;
            clear.clearDepth = true;
            batches.push_back(clear);
            break;
        }
        }
    }
    flush();
}

// Sends the batches built by BuildBatches to the multisampled framebuffer, which must already have
// this width and height.
void GlRenderer::Draw(const Letterbox& box, int width, int height, engine::Color clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer);
    glViewport(0, 0, width, height);
    // glClear obeys the scissor and the depth mask, and the last frame may have left the mask off,
    // so both are reset before clearing.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // The bars beside the canvas are painted black first; the clear colour then covers the canvas
    // alone.
    if (box.width != width || box.height != height) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x, box.y, box.width, box.height);
    glClearColor(clear.r, clear.g, clear.b, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glViewport(box.x, box.y, box.width, box.height);
    glUseProgram(program);
    // Maps the canvas onto clip space from -1 to 1: on a canvas 1280 wide, x 0 gives -1, 640 gives
    // 0 and 1280 gives 1. y grows upwards, as in GL.
    glUniform4f(transformLocation, 2.0f / float(canvasWidth), 2.0f / float(canvasHeight), -1, -1);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // New storage each frame lets the driver keep the old one for a frame the GPU is still
    // drawing, instead of waiting for it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GlVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the picture stays opaque. A half-transparent shape on
    // alpha 1 gives 0.5 + 1 * 0.5 = 1; with the colour factors it would be 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LESS);
    glActiveTexture(GL_TEXTURE0);

    stats.drawCalls = 0;
    for (const Batch& b : batches) {
        glScissor(b.scissor[0], b.scissor[1], b.scissor[2], b.scissor[3]);
        if (b.clearDepth) {
            // A batch before this one may have turned depth writes off, and the clear would then
            // do nothing.
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            continue;
        }
        if (b.depth == DepthMode::None) {
            // With the test off GL does not write depth either, so these batches leave the buffer
            // as it was.
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
            glDepthMask(b.depth == DepthMode::TestAndWrite ? GL_TRUE : GL_FALSE);
        }
        glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : whiteTexture);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(b.first) * sizeof(uint32_t)));
        ++stats.drawCalls;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);

    // Offscreen the samples are resolved at once, to be read back; a window's at Present, so
    // the caller can let the GPU draw (Drawing) before anything waits for the samples.
    if (!window) Resolve(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::Resolve(int width, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window ? 0 : resolvedFramebuffer);
    // Both rectangles have the same size because GL does not scale while resolving samples.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlRenderer::RetryDue() const {
    return earliestRetry && frame >= earliestRetry;
}

// Draws the list unless the picture would come out the same. The early returns leave drewThisFrame
// false, so Present then does nothing and the window keeps what it shows.
void GlRenderer::Render(const DrawList& list, engine::Color clear) {
    // Counts skipped calls too, so the retry delay and the lifetimes run on while the picture
    // stands still.
    ++frame;
    drewThisFrame = false;
    if (!ready) return;
    if (!context->MakeCurrent()) return;
    int width = 0, height = 0;
    if (!Output(width, height)) return; // minimised
    // The list is compared last, being the costliest test. A due retry counts as a change, since a
    // missing picture may have arrived although the list is the same.
    if (!dirty && drawnOnce && width == lastWidth && height == lastHeight && clear == lastClear &&
        !RetryDue() && list == last) {
        ++stats.framesSkipped;
        return;
    }
    if (!EnsureFramebuffers(width, height)) return;
    const Letterbox box = FitCanvas(width, height, canvasWidth, canvasHeight);
    BuildBatches(list, box);
    Draw(box, width, height, clear);
    last = list;
    lastClear = clear;
    lastWidth = width;
    lastHeight = height;
    drawnOnce = true;
    dirty = false;
    drewThisFrame = true;
    // The GPU (or the driver's threads) draws from here; the caller may do other work and
    // ask Drawing() before it presents.
    if (drawnFence) glDeleteSync(static_cast<GLsync>(drawnFence));
    drawnFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Drawing polls the fence without flushing, so the commands have to be sent off here or the
    // fence might never signal.
    glFlush();
    pictureStale = true;
    ++stats.framesDrawn;
    // Comes after BuildBatches, which has stamped what this frame uses. After a long run of
    // skipped frames the stamps are old, and pruning first would throw away lines still on screen.
    Prune();
}

bool GlRenderer::Drawing() {
    if (!drawnFence || !ready || !context->MakeCurrent()) return false;
    // A timeout of 0 only asks and does not wait. An error counts as finished too, so a caller
    // that loops on this cannot hang on a broken fence.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(drawnFence), 0, 0);
    if (state == GL_TIMEOUT_EXPIRED) return true;
    glDeleteSync(static_cast<GLsync>(drawnFence));
    drawnFence = nullptr;
    return false;
}

void GlRenderer::Finish() {
    if (ready && context->MakeCurrent()) glFinish();
}

void GlRenderer::Present() {
    if (!drewThisFrame || !window || !context->MakeCurrent()) return;
    // Uses the size that was drawn, not the window's present size, which may have changed since
    // Render.
    Resolve(lastWidth, lastHeight);
    context->SwapBuffers();
}

void GlRenderer::Prune() {
    for (auto it = lines.begin(); it != lines.end();) {
        // A line last used at frame 10 survives through frame 100 and goes at 101, if that frame
        // is drawn.
        if (frame - it->second.lastUsed > LineLifetimeFrames) {
            // Gives the room back to the page, which also lets the count below show when a page is
            // empty.
            pages[it->second.page].packer.Remove(it->second.place);
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
    // A page holding nothing but its white corner goes, except the first.
    for (size_t p = 1; p < pages.size(); ++p)
        if (pages[p].texture && pages[p].packer.Count() <= 1) {
            glDeleteTextures(1, &pages[p].texture);
            // The slot stays with texture 0, so the page numbers in cached lines still hold and
            // NewPage can fill it again.
            pages[p].texture = 0;
        }
    stats.atlasPages = static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](const AtlasPage& p) { return p.texture; }));
    std::erase_if(widths, [&](const auto& w) { return frame - w.second.lastUsed > LineLifetimeFrames; });
    for (auto it = images.begin(); it != images.end();) {
        if (frame - it->second.lastUsed > ImageLifetimeFrames) {
            if (it->second.texture) glDeleteTextures(1, &it->second.texture);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
}

// Copies the last offscreen picture into out. The GPU is read only once for each drawn frame;
// further calls reuse the stored copy until Render marks it stale.
bool GlRenderer::ReadPixels(Picture& out) {
    if (window) {
        log.Error("renderer: a window's picture cannot be read back");
        return false;
    }
    if (!ready || !drawnOnce || !context->MakeCurrent()) {
        log.Error("renderer: nothing has been drawn offscreen yet");
        return false;
    }
    if (pictureStale) {
        // Offscreen, Output gives the canvas size, so the framebuffer has exactly these
        // dimensions.
        picture.width = canvasWidth;
        picture.height = canvasHeight;
        picture.pixels.resize(static_cast<size_t>(canvasWidth) * canvasHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolvedFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, canvasWidth, canvasHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // GL counts rows from the bottom, pictures from the top.
        const size_t rowBytes = static_cast<size_t>(canvasWidth) * 4;
        std::vector<uint8_t> row(rowBytes);
        // Swaps rows from both ends towards the middle. With height 5, rows 0 and 4 and rows 1 and
        // 3 change places, and row 2 stays.
        for (int y = 0; y < canvasHeight / 2; ++y) {
            uint8_t* a = picture.pixels.data() + static_cast<size_t>(y) * rowBytes;
            uint8_t* b = picture.pixels.data() + static_cast<size_t>(canvasHeight - 1 - y) * rowBytes;
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
        }
        pictureStale = false;
    }
    out = picture;
    return true;
}

bool GlRenderer::SavePng(const std::filesystem::path& file) {
    Picture shot;
    // ReadPixels has already logged the reason for its failure, so nothing is added here.
    if (!ReadPixels(shot)) return false;
    std::string error;
    if (!shot.SavePng(file, &error)) {
        log.Error(error);
        return false;
    }
    return true;
}

} // namespace platform
