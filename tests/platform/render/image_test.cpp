#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/renderer.h"

namespace bf::render {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadSeed(const char* name) {
    std::ifstream in(std::string("tests/fuzz/corpus/image/") + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A DHT segment holding one table per entry of counts (16 counts each); symbols are all zero.
Bytes HuffmanSegment(const std::vector<std::vector<uint8_t>>& tables) {
    Bytes body;
    for (size_t t = 0; t < tables.size(); ++t) {
        body.push_back(static_cast<uint8_t>(t));  // DC class, slot t
        size_t symbols = 0;
        for (uint8_t c : tables[t]) {
            body.push_back(c);
            symbols += c;
        }
        body.insert(body.end(), symbols, 0);
    }
    const size_t length = body.size() + 2;
    Bytes segment = {0xFF, 0xC4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

const std::vector<uint8_t> kValidCounts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// 17 codes of each length: 272 symbols, more than a table holds.
const std::vector<uint8_t> kTooManyCounts = std::vector<uint8_t>(16, 17);

// The seeds open with SOI and a 16-byte JFIF segment.
constexpr size_t kAfterApp0 = 2 + 2 + 16;

Bytes Inserted(Bytes jpeg, size_t at, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    return jpeg;
}

TEST(DecodeImage, RealJpegsDecode) {
    for (const char* name : {"rgb_8x8.jpg", "gray_4x4.jpg"}) {
        const Bytes jpeg = ReadSeed(name);
        ASSERT_FALSE(jpeg.empty()) << name;
        Image image;
        std::string error;
        ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), &image, &error)) << name << ": " << error;
        EXPECT_EQ(image.rgba.size(), size_t(image.width) * image.height * 4) << name;
    }
}

struct DamagedJpeg {
    const char* name;
    Bytes (*make)();
};

// Tables with too many codes, wherever the decoder would meet them, are refused before it runs.
class DamagedJpegs : public ::testing::TestWithParam<DamagedJpeg> {};

TEST_P(DamagedJpegs, TableOfTooManyCodesIsRefused) {
    const Bytes jpeg = GetParam().make();
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeImage(jpeg.data(), jpeg.size(), &image, &error));
    EXPECT_NE(error.find("Huffman table of more than 256 codes"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJpegs,
    ::testing::Values(
        DamagedJpeg{"BeforeTheFrame", [] { return Inserted(ReadSeed("rgb_8x8.jpg"), 2, HuffmanSegment({kTooManyCounts})); }},
        DamagedJpeg{"SecondTableOfASegment",
                    [] { return Inserted(ReadSeed("rgb_8x8.jpg"), 2, HuffmanSegment({kValidCounts, kTooManyCounts})); }},
        DamagedJpeg{"AfterTheScan",
                    [] {
                        const Bytes jpeg = ReadSeed("rgb_8x8.jpg");
                        return Inserted(jpeg, jpeg.size() - 2, HuffmanSegment({kTooManyCounts}));
                    }},
        DamagedJpeg{"AfterFillBytesAndJunk",
                    [] {
                        Bytes junk = {0x12, 0x34, 0xFF, 0xFF};
                        Bytes segment = HuffmanSegment({kTooManyCounts});
                        segment.erase(segment.begin());  // its 0xFF: the fill bytes lead in
                        junk.insert(junk.end(), segment.begin(), segment.end());
                        return Inserted(ReadSeed("rgb_8x8.jpg"), kAfterApp0, junk);
                    }},
        DamagedJpeg{"FillBytesBeforeTheStart",
                    [] { return Inserted(Inserted(ReadSeed("rgb_8x8.jpg"), 2, HuffmanSegment({kTooManyCounts})), 0, {0xFF, 0xFF}); }},
        DamagedJpeg{"TruncatedInsideTheTable",
                    [] {
                        Bytes jpeg = {0xFF, 0xD8};
                        Bytes segment = HuffmanSegment({kTooManyCounts});
                        jpeg.insert(jpeg.end(), segment.begin(), segment.begin() + 21);
                        return jpeg;
                    }}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(DecodeImage, TableOfExactly256CodesReachesTheDecoder) {
    // 16 counts adding up to 256 are within bounds: what the decoder makes of them is its own
    // error, not the table check's.
    std::vector<uint8_t> counts(16, 16);
    const Bytes jpeg = Inserted(ReadSeed("rgb_8x8.jpg"), 2, HuffmanSegment({counts}));
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeImage(jpeg.data(), jpeg.size(), &image, &error));
    EXPECT_EQ(error.find("Huffman table of more than 256 codes"), std::string::npos) << error;
    EXPECT_NE(error.find("PNG or JPEG expected"), std::string::npos) << error;
}

TEST(DecodeImage, ScanNamingAnUndefinedHuffmanTableIsRefused) {
    // The seed's scan names tables 0 and 1 for its three components; slot 3 is never defined.
    Bytes jpeg = ReadSeed("rgb_8x8.jpg");
    const uint8_t startOfScan[] = {0xFF, 0xDA};
    const auto sos = std::search(jpeg.begin(), jpeg.end(), std::begin(startOfScan), std::end(startOfScan));
    ASSERT_NE(sos, jpeg.end());
    const size_t components = sos[4];
    ASSERT_EQ(components, 3u);
    for (size_t c = 0; c < components; ++c) sos[6 + 2 * static_cast<std::ptrdiff_t>(c)] = 0x33;
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeImage(jpeg.data(), jpeg.size(), &image, &error));
    EXPECT_NE(error.find("cannot decode image"), std::string::npos) << error;
}

// The position of the first chunk of the given type in a PNG file.
size_t ChunkAt(const Bytes& png, const char* type) {
    for (size_t pos = 8; pos + 8 <= png.size();) {
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(pos) + 4,
                       png.begin() + static_cast<std::ptrdiff_t>(pos) + 8, type))
            return pos;
        pos += 12 + (size_t(png[pos]) << 24 | size_t(png[pos + 1]) << 16 | size_t(png[pos + 2]) << 8 | png[pos + 3]);
    }
    return png.size();
}

TEST(DecodeImage, EmptyPngDataChunksDecodeAsIfLeftOut) {
    const Bytes png = ReadSeed("rgba_2x2.png");
    Image expected;
    std::string error;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), &expected, &error)) << error;
    // Length 0, "IDAT", and the checksum of that.
    const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    for (const char* before : {"IDAT", "IEND"}) {
        SCOPED_TRACE(before);
        const Bytes damaged = Inserted(png, ChunkAt(png, before), empty);
        ASSERT_NE(damaged, png);
        Image image;
        ASSERT_TRUE(DecodeImage(damaged.data(), damaged.size(), &image, &error)) << error;
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(image.rgba, expected.rgba);
    }
}

// A picture's declared size, written over a seed's header: PNG in IHDR, JPEG in its first frame
// header (SOF0).
struct DeclaredSize {
    const char* name;
    const char* seed;
    int width, height;
    bool refused;  // by the pixel limit, before the decoder allocates
};

Bytes WithDeclaredSize(const DeclaredSize& c) {
    Bytes bytes = ReadSeed(c.seed);
    auto put = [&](size_t at, uint32_t value, int octets) {
        for (int i = 0; i < octets; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (octets - 1 - i)));
    };
    if (bytes.size() > 8 && bytes[1] == 'P') {
        const size_t ihdr = ChunkAt(bytes, "IHDR") + 8;
        put(ihdr, static_cast<uint32_t>(c.width), 4);
        put(ihdr + 4, static_cast<uint32_t>(c.height), 4);
    } else {
        const Bytes sof = {0xFF, 0xC0};
        const auto at = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), sof.begin(), sof.end()) - bytes.begin());
        put(at + 5, static_cast<uint32_t>(c.height), 2);
        put(at + 7, static_cast<uint32_t>(c.width), 2);
    }
    return bytes;
}

void PrintTo(const DeclaredSize& c, std::ostream* os) { *os << c.width << "x" << c.height << " over " << c.seed; }

class PictureSizes : public ::testing::TestWithParam<DeclaredSize> {};

TEST_P(PictureSizes, MoreThanTheLimitOfPixelsIsRefusedBeforeDecoding) {
    const DeclaredSize& c = GetParam();
    const Bytes bytes = WithDeclaredSize(c);
    ASSERT_FALSE(bytes.empty()) << c.seed;
    Image image;
    std::string error;
    const bool decoded = DecodeImage(bytes.data(), bytes.size(), &image, &error);
    const std::string limit = std::to_string(c.width) + "x" + std::to_string(c.height) + " is more than 16777216 pixels";
    if (c.refused) {
        EXPECT_FALSE(decoded);
        EXPECT_EQ(error, "cannot decode image: " + limit);
        EXPECT_TRUE(image.rgba.empty());
    } else {
        // At the limit the picture goes on to the decoder, which finds the data too short.
        EXPECT_EQ(error.find("is more than"), std::string::npos) << error;
        if (decoded) {
            EXPECT_EQ(image.rgba.size(), size_t(c.width) * c.height * 4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DecodeImage, PictureSizes,
    ::testing::Values(
        // What the fuzzer found: 641 bytes that took seconds and hundreds of megabytes to decode.
        DeclaredSize{"jpeg_found_by_the_fuzzer", "jpeg_declaring_8192x7924.jpg", 8192, 7924, true},
        DeclaredSize{"jpeg_one_row_past", "rgb_8x8.jpg", 4096, 4097, true},
        DeclaredSize{"png_both_sides_at_the_decoder_limit", "rgba_2x2.png", 8192, 8192, true},
        DeclaredSize{"png_one_column_past", "rgba_2x2.png", 4097, 4096, true},
        DeclaredSize{"png_at_the_limit", "rgba_2x2.png", 4096, 4096, false},
        DeclaredSize{"png_wide_and_low", "rgba_2x2.png", 8192, 2048, false}),
    [](const ::testing::TestParamInfo<DeclaredSize>& param) { return std::string(param.param.name); });

// The seed's scan (its start-of-scan segment and the coded data up to the end marker) repeated so
// that the frame has `scans` of them.
Bytes WithScans(Bytes jpeg, int scans) {
    const Bytes sos = {0xFF, 0xDA};
    const auto first = std::search(jpeg.begin(), jpeg.end(), sos.begin(), sos.end());
    const Bytes scan(first, jpeg.end() - 2);
    for (int i = 1; i < scans; ++i) jpeg.insert(jpeg.end() - 2, scan.begin(), scan.end());
    return jpeg;
}

TEST(DecodeImage, AFrameWithMoreScansThanComponentsOrNoneIsRefused) {
    struct Case {
        const char* what;
        Bytes jpeg;
        const char* refusal;  // null: the decoder gets it
    };
    const Bytes rgb = ReadSeed("rgb_8x8.jpg");
    ASSERT_FALSE(rgb.empty());
    const Case cases[] = {
        {"one scan per component", WithScans(rgb, 3), nullptr},
        {"a fourth scan of three components", WithScans(rgb, 4), "4 scans of a frame of 3 components"},
        // What the fuzzer found: each scan decoded a 2314x4138 picture again, 16 times over.
        {"the fuzzer's find", ReadSeed("sixteen_scans_of_a_baseline_frame.jpg"), "16 scans of a frame of 3 components"},
        // 23 bytes: a progressive frame of 1025x5888 and nothing after it.
        {"a frame without a scan", ReadSeed("progressive_frame_without_a_scan.jpg"), "a frame without a scan"},
    };
    for (const Case& c : cases) {
        Image image;
        std::string error;
        const bool decoded = DecodeImage(c.jpeg.data(), c.jpeg.size(), &image, &error);
        if (c.refusal) {
            EXPECT_FALSE(decoded) << c.what;
            EXPECT_EQ(error, std::string("cannot decode image: damaged JPEG (") + c.refusal + ")") << c.what;
        } else {
            EXPECT_EQ(error.find("scans of a frame"), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(DecodeImage, PngDataRunningPastTheEndIsRefused) {
    // Cut inside the image data, and one whose data chunk declares 1.4 GB: both are refused
    // before the decoder reserves room for what the chunk declares.
    Bytes cut = ReadSeed("rgba_2x2.png");
    cut.resize(ChunkAt(cut, "IDAT") + 10);
    Bytes forged = ReadSeed("rgba_2x2.png");
    const size_t data = ChunkAt(forged, "IDAT");
    forged[data] = 0x54;
    for (const Bytes* png : {&cut, &forged}) {
        Image image;
        std::string error;
        EXPECT_FALSE(DecodeImage(png->data(), png->size(), &image, &error));
        EXPECT_NE(error.find("image data runs past the end of the file"), std::string::npos) << error;
    }
}

TEST(DecodeImage, BlockCutShortByAMarkerDecodesAsIfZerosFollowed) {
    // The scan ends in the end-of-image marker in the middle of a block. The bits the blocks still
    // need read as zeros: the picture is the one whose data goes on with zeros (4 KB finish every
    // block here). Without the decoder's guard its count of bits falls below zero at the marker and
    // its next read is undefined (the sanitizers stop there).
    const Bytes cut = ReadSeed("block_cut_short_by_the_end_marker.jpg");
    ASSERT_GT(cut.size(), 2u);
    ASSERT_EQ(Bytes(cut.end() - 2, cut.end()), (Bytes{0xFF, 0xD9}));
    const Bytes zerosFollow = Inserted(cut, cut.size() - 2, Bytes(4096, 0));
    Image image, expected;
    std::string error;
    ASSERT_TRUE(DecodeImage(zerosFollow.data(), zerosFollow.size(), &expected, &error)) << error;
    ASSERT_TRUE(DecodeImage(cut.data(), cut.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 42);
    EXPECT_EQ(image.rgba, expected.rgba);
}

}  // namespace
}  // namespace bf::render
