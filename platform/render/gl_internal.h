// What the renderer's GL files share: shader sources and programs, and the baked font.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/renderer.h"

namespace bf::render::detail {

// Shader bodies without a version line; Program prepends the one of the platform's GL flavour, so
// the same text compiles as GLSL 330 core and GLSL ES 3.00.
extern const char* const kMeshVertexShader;
extern const char* const kMeshFragmentShader;
extern const char* const kSpriteVertexShader;
extern const char* const kSpriteFragmentShader;
extern const char* const kPostVertexShader;
extern const char* const kPostFragmentShader;

// Interleaved float attributes at locations 0, 1, ... of the bound vertex array and buffer.
void DefineFloatAttributes(std::initializer_list<int> sizes);

class Program {
public:
    // `defines` (lines of "#define NAME") come before both stages' code, for variants of one shader.
    bool Build(const char* name, const char* vertex, const char* fragment, std::string* error,
               const char* defines = "");
    ~Program();
    void Use() const;
    int Uniform(const char* name) const;
    unsigned Handle() const { return handle_; }

private:
    unsigned handle_ = 0;
};

struct GlyphQuad {
    float x0, y0, x1, y1;  // pixels, y down
    float u0, v0, u1, v1;
};

// A font baked once into an alpha atlas; text of any size is laid out from it.
class Font {
public:
    bool Load(const std::string& path, float bakeSize, std::string* error);
    const Image& Atlas() const { return atlas_; }
    float LineHeight(float size) const;
    glm::vec2 Measure(std::string_view text, float size) const;
    // Glyph quads of `text` placed in `box` (x right, y down).
    void Layout(std::string_view text, float size, const Rect& box, TextAlign align, VerticalAlign vertical,
                bool wrap, std::vector<GlyphQuad>* out) const;

private:
    struct Glyph {
        float x0, y0, x1, y1, u0, v0, u1, v1, advance;
    };
    const Glyph& Get(uint32_t codepoint) const;
    std::vector<std::vector<uint32_t>> Lines(std::string_view text, float size, float maxWidth) const;
    float LineWidth(const std::vector<uint32_t>& line, float scale) const;

    Image atlas_;
    float bakeSize_ = 48.0f;
    float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;  // at bake size, pixels
    std::vector<Glyph> glyphs_;  // Latin-1 and general punctuation; unprintable ones stay empty
};

std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace bf::render::detail
