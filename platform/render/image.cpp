// Image decoding and PNG writing: the one place the image codecs are compiled.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/render/renderer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Pictures may come from the network: a forged header must not make us allocate gigabytes.
#define STBI_MAX_DIMENSIONS 8192
// The decoder leaves its JPEG state unset where the file defines nothing: a scan that names a
// Huffman table no segment defined would decode with whatever the heap held. Zeroed, such a table
// reads as one without codes.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
// The packaged decoder with one guard added by the build (platform/render/CMakeLists.txt): a JPEG
// block cut short by a marker would make its count of bits read ahead negative and its next read
// shift past 32 bits.
#include "stb_image_guarded.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace bf::render {

namespace {
// The packaged decoder trusts the symbol counts of a JPEG Huffman table: counts that add up past
// 256 make it write beyond its tables. So every table it could read is checked before it runs. The
// walk is a superset of the decoder's: markers are found the way it finds them (0xFF, fill bytes,
// the marker; stuffed zeros and restarts skipped), segments are skipped by their length, and bytes
// past the end read as zero, as they do for the decoder. Like the decoder it takes anything that
// opens with a marker for a JPEG: fill bytes may come before the start-of-image marker.
//
// The walk also counts the scans of a sequential frame. There each component is coded in one
// scan, so a frame has at most as many scans as components; the decoder, though, decodes every
// scan over the whole picture, and past the data it reads zeros: 2 KB of scan headers made it
// decode a 2314x4138 picture sixteen times over.
struct JpegWalk {
    bool tablesFit = true;
    int sequentialComponents = 0;  // of the first sequential frame, 0 without one
    int scans = 0;                 // start-of-scan markers after that frame
    bool frame = false;            // a frame header, sequential or progressive
    int anyScans = 0;              // start-of-scan markers after the first frame header
};

JpegWalk WalkJpeg(const uint8_t* bytes, size_t size) {
    JpegWalk walk;
    if (size < 2 || bytes[0] != 0xFF) return walk;
    auto at = [&](size_t i) -> size_t { return i < size ? bytes[i] : 0; };
    size_t pos = 0;
    while (pos < size) {
        if (bytes[pos] != 0xFF) {  // entropy-coded data, or junk between segments
            ++pos;
            continue;
        }
        size_t m = pos + 1;
        while (m < size && bytes[m] == 0xFF) ++m;
        if (m >= size) break;
        const uint8_t marker = bytes[m];
        pos = m + 1;
        if (marker == 0xD9) break;  // end of image
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no length follows
        const size_t length = at(pos) << 8 | at(pos + 1);
        if (marker == 0xC4) {
            // One or more tables: class and slot, 16 counts, then that many symbols.
            size_t table = pos + 2;
            for (size_t left = length > 2 ? length - 2 : 0; left > 0;) {
                size_t symbols = 0;
                for (size_t i = 0; i < 16; ++i) symbols += at(table + 1 + i);
                if (symbols > 256) {
                    walk.tablesFit = false;
                    return walk;
                }
                table += 17 + symbols;
                left -= std::min(left, 17 + symbols);
            }
        }
        if (marker == 0xDA && walk.frame) ++walk.anyScans;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) walk.frame = true;
        if ((marker == 0xC0 || marker == 0xC1) && walk.sequentialComponents == 0)
            walk.sequentialComponents = std::max<int>(1, static_cast<int>(at(pos + 7)));
        else if (marker == 0xDA && walk.sequentialComponents > 0)
            ++walk.scans;
        pos += length;
    }
    return walk;
}

// What the PNG walk below found.
enum class PngWalk { NotPng, AsIs, Copied, DataPastTheEnd };

// A PNG's chunks walked by their lengths up to the end chunk, as the decoder walks them, for two
// faults of the decoder. It reserves room for a data chunk's declared length before it reads the
// chunk: 100 forged bytes would have it reserve 2 GB, so data that runs past the end of the file
// is refused first. And it makes its data buffer at the first data chunk holding any bytes: an
// empty one before that has it copy nothing to a null pointer, which is undefined; empty data
// chunks carry nothing, so `copy` gets the file without them.
PngWalk WalkPng(const uint8_t* bytes, size_t size, std::vector<uint8_t>* copy) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || !std::equal(kSignature, kSignature + 8, bytes)) return PngWalk::NotPng;
    constexpr size_t kHeader = 8, kCrc = 4;
    bool changed = false;
    size_t pos = 8, kept = 0;
    while (pos + kHeader <= size) {
        const size_t length = size_t(bytes[pos]) << 24 | size_t(bytes[pos + 1]) << 16 |
                              size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        const bool data = std::equal(bytes + pos + 4, bytes + pos + 8, "IDAT");
        if (data && length > size - pos - kHeader) return PngWalk::DataPastTheEnd;
        const size_t next = pos + kHeader + length + kCrc;
        if (data && length == 0) {
            if (!changed) copy->assign(bytes, bytes + pos);
            changed = true;
        } else if (changed) {
            copy->insert(copy->end(), bytes + pos, bytes + std::min(next, size));
        }
        kept = std::min(next, size);
        if (std::equal(bytes + pos + 4, bytes + pos + 8, "IEND")) break;
        pos = next;
    }
    if (!changed) return PngWalk::AsIs;
    copy->insert(copy->end(), bytes + kept, bytes + size);
    return PngWalk::Copied;
}
}  // namespace

bool DecodeImage(const uint8_t* bytes, size_t size, Image* out, std::string* error) {
    if (!bytes || size == 0) {
        if (error) *error = "cannot decode image: no data";
        return false;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        if (error) *error = "cannot decode image: too large";
        return false;
    }
    const JpegWalk jpeg = WalkJpeg(bytes, size);
    if (!jpeg.tablesFit) {
        if (error) *error = "cannot decode image: damaged JPEG (a Huffman table of more than 256 codes)";
        return false;
    }
    // Without a scan there is no picture, yet a progressive frame of none decoded to a grey one of
    // the size its header declares, at the cost of a whole picture's work.
    if (jpeg.frame && jpeg.anyScans == 0) {
        if (error) *error = "cannot decode image: damaged JPEG (a frame without a scan)";
        return false;
    }
    if (jpeg.scans > jpeg.sequentialComponents && jpeg.sequentialComponents > 0) {
        if (error)
            *error = "cannot decode image: damaged JPEG (" + std::to_string(jpeg.scans) + " scans of a frame of " +
                     std::to_string(jpeg.sequentialComponents) + " components)";
        return false;
    }
    std::vector<uint8_t> png;
    switch (WalkPng(bytes, size, &png)) {
        case PngWalk::DataPastTheEnd:
            if (error) *error = "cannot decode image: damaged PNG (image data runs past the end of the file)";
            return false;
        case PngWalk::Copied:
            bytes = png.data();
            size = png.size();
            break;
        case PngWalk::NotPng:
        case PngWalk::AsIs:
            break;
    }
    int w = 0, h = 0, channels = 0;
    // Each side may reach the decoder's limit, but not both: a 641-byte JPEG declaring 8192x7924
    // took seconds and hundreds of megabytes to decode into a picture no texture of ours needs.
    if (stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels) &&
        static_cast<int64_t>(w) * h > kMaxImagePixels) {
        if (error)
            *error = "cannot decode image: " + std::to_string(w) + "x" + std::to_string(h) + " is more than " +
                     std::to_string(kMaxImagePixels) + " pixels";
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        if (error)
            *error = std::string("cannot decode image (PNG or JPEG expected): ") + stbi_failure_reason();
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        if (error) *error = "cannot write " + path + ": the image is empty or malformed";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
    };
    int ok =
        stbi_write_png_to_func(sink, &file, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    file.close();
    if (!ok || !file) {
        if (error) *error = "cannot write " + path + ": writing failed (disk full?)";
        return false;
    }
    return true;
}

}  // namespace bf::render
