// Textures, GPU meshes and shader programs.
#include <fstream>
#include <iterator>

#include <epoxy/gl.h>

#include "platform/render/gl_internal.h"

namespace bf::render {

// Needs a current GL context and width * height * 4 bytes at `rgba`. The new texture stays bound
// to the active texture unit on success.
std::shared_ptr<Texture> Texture::FromRgba(int width, int height, const uint8_t* rgba, std::string* error) {
    if (width <= 0 || height <= 0 || !rgba) {
        if (error) *error = "cannot create texture: empty image";
        return nullptr;
    }
    // The limit is checked before anything is created, so the message can name both sizes instead
    // of a bare driver refusal.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        if (error)
            *error = "cannot create texture: " + std::to_string(width) + "x" + std::to_string(height) +
                     " exceeds the GPU's limit of " + std::to_string(maxSize);
        return nullptr;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows go up top-first, so v = 0 is the image's top row, as UI and atlas rects expect.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter below reads mipmaps; without them the texture would be incomplete and
    // would not sample its picture.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &tex);
        if (error) *error = "cannot create texture: the GL driver refused it";
        return nullptr;
    }
    return std::shared_ptr<Texture>(new Texture(tex, width, height));
}

std::shared_ptr<Texture> Texture::FromImage(const Image& image, std::string* error) {
    // Four bytes per pixel are required, so a 2x2 image must hold exactly 16; a shorter array
    // would make the upload read past its end.
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4 || image.rgba.empty()) {
        if (error) *error = "cannot create texture: empty or malformed image";
        return nullptr;
    }
    return FromRgba(image.width, image.height, image.rgba.data(), error);
}

std::shared_ptr<Texture> Texture::FromEncoded(const uint8_t* bytes, size_t size, std::string* error) {
    Image image;
    if (!DecodeImage(bytes, size, &image, error)) return nullptr;
    return FromImage(image, error);
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot open image file " + path;
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The reason is collected apart from `error`, so that the path can be put in front of it and a
    // null `error` still works.
    std::string why;
    auto tex = FromEncoded(bytes.data(), bytes.size(), &why);
    if (!tex && error) *error = path + ": " + why;
    return tex;
}

// The GL context must still be current here, so the last reference has to go before the context
// does.
Texture::~Texture() {
    GLuint h = handle_;
    glDeleteTextures(1, &h);
}

// All checks run before the first GL object is made, so a malformed mesh is turned down without
// touching GL state.
std::shared_ptr<GpuMesh> GpuMesh::Upload(const MeshData& mesh, std::string* error) {
    const size_t n = mesh.VertexCount();
    if (mesh.Empty() || mesh.normals.size() != n || mesh.colors.size() != n || mesh.uvs.size() != n) {
        if (error) *error = "cannot upload mesh: it is empty or its attribute arrays differ in length";
        return nullptr;
    }
    // An index past the vertices would make the GPU read outside the vertex buffer, so both lists
    // are checked.
    for (const std::vector<uint32_t>* list : {&mesh.indices, &mesh.coarseIndices}) {
        for (uint32_t i : *list) {
            if (i >= n) {
                if (error) *error = "cannot upload mesh: index " + std::to_string(i) + " is out of range";
                return nullptr;
            }
        }
    }
    // Parts must follow each other without gap or overlap. Over 9 indices, parts (0, 6) and (6, 3)
    // pass, while (0, 6) and (9, 3) fail because the second should start at 6.
    size_t partsEnd = 0;
    for (const MeshPart& p : mesh.parts) {
        if (p.firstIndex != partsEnd || p.indexCount == 0 || p.indexCount % 3 != 0) {
            if (error) *error = "cannot upload mesh: its parts do not divide its triangles in order";
            return nullptr;
        }
        partsEnd += p.indexCount;
        for (const MeshPartLevel& l : p.coarser) {
            // Coarser versions are ranges of coarseIndices, not of indices, and must begin and end
            // on whole triangles. The sum is widened to size_t so that it cannot wrap around in 32
            // bits.
            if (l.indexCount == 0 || l.indexCount % 3 != 0 || l.firstIndex % 3 != 0 || l.coarseness < 1 ||
                size_t{l.firstIndex} + l.indexCount > mesh.coarseIndices.size()) {
                if (error) *error = "cannot upload mesh: a coarser version of a part lies outside its triangles";
                return nullptr;
            }
        }
    }
    for (const MeshLevel& l : mesh.levels) {
        // Written as !(error >= 0) so that a NaN is refused along with negative values.
        if (l.indexCount == 0 || l.indexCount % 3 != 0 || l.firstIndex % 3 != 0 || !(l.error >= 0.0f) ||
            size_t{l.firstIndex} + l.indexCount > mesh.coarseIndices.size()) {
            if (error) *error = "cannot upload mesh: a coarser version of it lies outside its triangles";
            return nullptr;
        }
    }
    // The loop only proves that the parts are contiguous; this proves that they reach the end. A
    // mesh without parts is allowed.
    if (!mesh.parts.empty() && partsEnd != mesh.indices.size()) {
        if (error) *error = "cannot upload mesh: its parts do not divide its triangles in order";
        return nullptr;
    }
    // Twelve floats per vertex: position 3, normal 3, colour 4, uv 2. The order and sizes must
    // match the DefineFloatAttributes call below.
    std::vector<float> interleaved;
    interleaved.reserve(n * 12);
    for (size_t i = 0; i < n; ++i) {
        const auto &p = mesh.positions[i], &nn = mesh.normals[i];
        const auto& c = mesh.colors[i];
        const auto& uv = mesh.uvs[i];
        interleaved.insert(interleaved.end(),
                           {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a, uv.x, uv.y});
    }
    // From here the object owns its GL names, so the early return after a GL error frees them
    // through the destructor.
    std::shared_ptr<GpuMesh> gm(new GpuMesh());
    glGenVertexArrays(1, &gm->vao_);
    glGenBuffers(1, &gm->vbo_);
    glGenBuffers(1, &gm->ibo_);
    glBindVertexArray(gm->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, gm->vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    // The vertex array records this index buffer binding, so the vertex array has to be bound
    // first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm->ibo_);
    // The coarser versions' triangles follow the mesh's own in the same buffer.
    const size_t allIndices = mesh.indices.size() + mesh.coarseIndices.size();
    // The whole buffer is allocated without data, then the two index lists are copied in one
    // behind the other.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(allIndices * sizeof(uint32_t)), nullptr,
                 GL_STATIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                    mesh.indices.data());
    if (!mesh.coarseIndices.empty())
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(mesh.indices.size() * sizeof(uint32_t)),
                        static_cast<GLsizeiptr>(mesh.coarseIndices.size() * sizeof(uint32_t)),
                        mesh.coarseIndices.data());
    detail::DefineFloatAttributes({3, 3, 4, 2});
    // The per-instance attributes of the mesh shader (placement, normal matrix, colour, tail
    // beat, texture part); the renderer points them into its instance buffer for each draw.
    for (GLuint location = 4; location <= 13; ++location) {
        glEnableVertexAttribArray(location);
        // Divisor 1 advances these attributes once per instance instead of once per vertex. They
        // start at 4 because the vertex attributes above take locations 0..3.
        glVertexAttribDivisor(location, 1);
    }
    // Unbinding keeps later index buffer bindings from changing this mesh's vertex array.
    glBindVertexArray(0);
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "cannot upload mesh: the GL driver refused it (out of memory?)";
        return nullptr;
    }
    gm->indexCount_ = static_cast<int>(mesh.indices.size());
    gm->boundsMin_ = mesh.BoundsMin();
    gm->boundsMax_ = mesh.BoundsMax();
    gm->parts_ = mesh.parts;
    // Coarser ranges were counted from the start of coarseIndices, but in the buffer those lie
    // behind the mesh's own indices. With 300 own indices, a firstIndex of 12 becomes 312. Only
    // the copies kept here are shifted; the caller's mesh is unchanged.
    for (MeshPart& p : gm->parts_)
        for (MeshPartLevel& l : p.coarser)
            l.firstIndex += static_cast<uint32_t>(mesh.indices.size());
    gm->levels_ = mesh.levels;
    // The whole-mesh levels use the same coarse list and need the same shift.
    for (MeshLevel& l : gm->levels_)
        l.firstIndex += static_cast<uint32_t>(mesh.indices.size());
    return gm;
}

GpuMesh::~GpuMesh() {
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteVertexArrays(1, &vao_);
}

namespace detail {

// The stride must be known before the first attribute is set, hence two passes. Sizes {3, 3, 4, 2}
// give a stride of 48 bytes and offsets of 0, 12, 24 and 40 bytes. Each pointer remembers the
// array buffer bound at the time of the call.
void DefineFloatAttributes(std::initializer_list<int> sizes) {
    int total = 0;
    for (int n : sizes)
        total += n;
    const auto stride = static_cast<GLsizei>(static_cast<size_t>(total) * sizeof(float));
    GLuint location = 0;
    size_t offset = 0;
    for (int n : sizes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location++, n, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(n);
    }
}

namespace {
#if defined(__ANDROID__) || defined(BF_GLES)
// GLSL ES has no default float precision in fragment shaders, so it is declared here for both
// stages.
const char* const kVersion = "#version 300 es\nprecision highp float;\n";
#else
const char* const kVersion = "#version 330 core\n";
#endif

// Returns 0 on failure, with the compiler's message in `log`, which must not be null.
GLuint Compile(GLenum type, const char* defines, const char* body, std::string* log) {
    GLuint s = glCreateShader(type);
    // The version line has to come first in the source, so the defines go between it and the body.
    // Null lengths mean that each part ends at its terminating zero.
    const char* parts[3] = {kVersion, defines, body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {0};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        *log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

bool Program::Build(const char* name, const char* vertex, const char* fragment, std::string* error,
                    const char* defines) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, defines, vertex, &log);
    // The fragment stage is skipped when the vertex stage failed, so `log` keeps the message of
    // the stage that broke.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, defines, fragment, &log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (error) *error = std::string("shader '") + name + "' does not compile: " + log;
        return false;
    }
    handle_ = glCreateProgram();
    glAttachShader(handle_, vs);
    glAttachShader(handle_, fs);
    glLinkProgram(handle_);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(handle_, GL_LINK_STATUS, &ok);
    // After a failed link handle_ still names the program, and the destructor deletes it.
    if (!ok) {
        char buf[1024] = {0};
        glGetProgramInfoLog(handle_, sizeof(buf) - 1, nullptr, buf);
        if (error) *error = std::string("shader '") + name + "' does not link: " + buf;
        return false;
    }
    return true;
}

Program::~Program() {
    if (handle_) glDeleteProgram(handle_);
}

void Program::Use() const {
    glUseProgram(handle_);
}

// GL gives -1 for a name that is not an active uniform, including one the shader compiler dropped
// as unused, and setting location -1 is silently ignored.
int Program::Uniform(const char* name) const {
    return glGetUniformLocation(handle_, name);
}

}  // namespace detail
}  // namespace bf::render
