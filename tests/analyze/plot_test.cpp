// The figure: PNG and SVG files as valid files of their kind, and the arrays
// handed to PLplot as data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <zlib.h>

#include "analyze_support.h"
#include "card_fixture.h"
#include "plot.h"
#include "spectrum.h"

namespace {

constexpr double PI = 3.14159265358979323846;

capture_data tones()
{
    capture_data cap;
    const double bins[4] = {41, 300.5, 1000, 1800};
    for (size_t c = 0; c < 4; ++c)
        for (int i = 0; i < 4096; ++i)
            cap.ch[c].push_back(std::round(1000 * std::sin(2 * PI * bins[c] * i / 4096) +
                                           (c == 1 ? 3 * std::sin(2 * PI * 601 * i / 4096) : 0)));
    return cap;
}

// A PNG file's pixels, RGB rows without their filter bytes: each chunk's
// CRC checked, the image data one zlib stream (its checksum checked by
// inflate), every row unfiltered as written. Empty with a failure.
std::string png_pixels(const std::string &png, uint32_t width, uint32_t height)
{
    auto be = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    std::string idat, last;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + be(at)) {
        uint32_t len = be(at);
        if (at + 12 + len > png.size())
            return ADD_FAILURE() << "chunk past the end", "";
        const auto *type = reinterpret_cast<const Bytef *>(png.data() + at + 4);
        if (crc32(0, type, 4 + len) != be(at + 8 + len))
            return ADD_FAILURE() << "bad CRC of " << png.substr(at + 4, 4), "";
        last = png.substr(at + 4, 4);
        if (last == "IDAT")
            idat += png.substr(at + 8, len);
    }
    EXPECT_EQ(last, "IEND");
    size_t row = 1 + 3 * static_cast<size_t>(width);
    std::string raw(row * height + 1, '\0');  // a byte more: a longer stream shows
    uLongf got = raw.size();
    int rc = uncompress(reinterpret_cast<Bytef *>(raw.data()), &got, reinterpret_cast<const Bytef *>(idat.data()),
                        idat.size());
    if (rc != Z_OK || got != row * height)
        return ADD_FAILURE() << "image data: zlib " << rc << ", " << got << " bytes", "";
    std::string pixels;
    for (size_t y = 0; y < height; ++y) {
        if (raw[y * row] != 0)
            return ADD_FAILURE() << "row " << y << " filtered", "";
        pixels += raw.substr(y * row + 1, row - 1);
    }
    return pixels;
}

// The tones as the tool's capture file.
void write_tones(const std::string &path)
{
    capture_data cap = tones();
    std::array<std::vector<int>, 4> codes;
    for (size_t c = 0; c < 4; ++c)
        codes[c].assign(cap.ch[c].begin(), cap.ch[c].end());
    cli::write_file(path, analyze_test::capture_text(codes));
}

uint32_t be32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST(AnalyzePlot, ArraysHandedToTheLibrary)
{
    capture_data cap = tones();
    capture_analysis a = analyse_capture(cap, 1e9);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        plot_series s = spectrum_series(a, c);
        ASSERT_EQ(s.x.size(), 2049u);
        EXPECT_EQ(s.x.back(), 500.0);  // MHz
        size_t peak = static_cast<size_t>(std::max_element(s.y.begin(), s.y.end()) - s.y.begin());
        EXPECT_NEAR(s.x[peak], a.ch[c].fundamental_hz / 1e6, 1e9 / 4096 / 1e6);
        // The peak bin shows the tone's level (1000 codes: -6.24 dBFS), within
        // the window's scalloping for a tone between bins.
        EXPECT_NEAR(s.y[peak], 20 * std::log10(1000.0 / 2048), 1.0);
        plot_series m = marker_series(a, c);
        // The fundamental, the harmonics, and the SFDR spur when it is none of them.
        bool spur = a.ch[c].spur_order == 0 && std::isfinite(a.ch[c].spur_hz);
        ASSERT_EQ(m.x.size(), 1 + a.ch[c].harmonics.size() + (spur ? 1 : 0));
        EXPECT_EQ(m.x[0], a.ch[c].fundamental_hz / 1e6);
        if (spur) {
            EXPECT_EQ(m.x.back(), a.ch[c].spur_hz / 1e6);
        }
        plot_series t = trace_series(cap, c);
        ASSERT_EQ(t.y.size(), PLOT_TRACE_SAMPLES);
        EXPECT_TRUE(std::equal(t.y.begin(), t.y.end(), cap.ch[static_cast<size_t>(c)].begin()));
    }
    // The second channel's spur at bin 601 is marked as its 2nd harmonic.
    plot_series m = marker_series(a, 1);
    EXPECT_NEAR(m.x[1], 601e9 / 4096 / 1e6, 0.05);
    EXPECT_NEAR(m.y[1], 20 * std::log10(3.0 / 2048), 0.5);
}

TEST(AnalyzePlot, PngAndSvgFiles)
{
    cli::temp_dir dir;
    write_tones(dir.file("cap.tsv"));

    cli::result r = analyze_test::analyze({"capture", dir.file("cap.tsv"), "--plot", dir.file("fig.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Capture " + dir.file("cap.tsv") + ": 4096 samples", 0), 0u) << r.out;
    std::string png = cli::read_file(dir.file("fig.png"));
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), static_cast<uint32_t>(PLOT_WIDTH_PX));
    EXPECT_EQ(be32(png, 20), static_cast<uint32_t>(PLOT_HEIGHT_PX));
    // the whole image decodes: white paper, the trace's green drawn on it
    // in every row band of the page (the image is compressed in parts)
    std::string px = png_pixels(png, PLOT_WIDTH_PX, PLOT_HEIGHT_PX);
    ASSERT_EQ(px.size(), size_t{3} * PLOT_WIDTH_PX * PLOT_HEIGHT_PX);
    EXPECT_EQ(px.substr(0, 3), "\xff\xff\xff");
    const std::string green("\x00\x82\x3c", 3), blue("\x00\x5a\xc8", 3);  // trace, spectrum
    for (int band = 0; band < CAPTURE_CHANNELS; ++band) {
        size_t from = size_t{3} * PLOT_WIDTH_PX * PLOT_HEIGHT_PX / CAPTURE_CHANNELS * band;
        std::string rows = px.substr(from, size_t{3} * PLOT_WIDTH_PX * PLOT_HEIGHT_PX / CAPTURE_CHANNELS);
        bool has_green = false, has_blue = false;
        for (size_t i = 0; i + 3 <= rows.size(); i += 3) {
            has_green = has_green || rows.compare(i, 3, green) == 0;
            has_blue = has_blue || rows.compare(i, 3, blue) == 0;
        }
        EXPECT_TRUE(has_green && has_blue) << "channel row " << band;
    }

    r = analyze_test::analyze({"capture", dir.file("cap.tsv"), "--json", "--plot", dir.file("fig.svg")});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(cli::file_exists(dir.file("fig.svg")));
    cli::result lint = cli::run_host({"xmllint", "--noout", dir.file("fig.svg")});
    EXPECT_EQ(lint.status, 0) << lint.err;
    std::string svg = cli::read_file(dir.file("fig.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // Text stays text (searchable, scalable), not glyph outlines.
    EXPECT_NE(svg.find("<text"), std::string::npos);

    // A plot that cannot be written: bad input, no table.
    r = analyze_test::analyze({"capture", dir.file("cap.tsv"), "--plot", "/nonexistent/fig.png"});
    cli::expect_output(r, "", "tanager-analyze: /nonexistent/fig.png: No such file or directory\n", 2);
}

// PLplot without its cairo driver (as when the driver package is missing):
// a PNG is one line, bad input, no table and no file, instead of PLplot's
// device menu.
TEST(AnalyzePlot, NoCairoDevice)
{
    cli::temp_dir dir;
    write_tones(dir.file("cap.tsv"));
    cli::options no_drivers;
    // the drivers folder of a machine with the library's own drivers only
    std::filesystem::create_directory(dir.file("drivers"));
    for (const auto &f : std::filesystem::directory_iterator(TANAGER_PLPLOT_DRV_DIR))
        if (f.path().filename().string().rfind("cairo.", 0) != 0)
            std::filesystem::create_symlink(f.path(), dir.file("drivers/" + f.path().filename().string()));
    no_drivers.env = {{"PLPLOT_DRV_DIR", dir.file("drivers")}};
    std::string fig = dir.file("fig.png");
    cli::result r = analyze_test::analyze({"capture", dir.file("cap.tsv"), "--plot", fig}, no_drivers);
    cli::expect_output(r, "",
                       "tanager-analyze: " + fig +
                           ": cannot plot: PLplot has no memcairo device (the package plplot-driver-cairo holds it)\n",
                       2);
    EXPECT_FALSE(cli::file_exists(fig));
    // an SVG is PLplot's own device's
    r = analyze_test::analyze({"capture", dir.file("cap.tsv"), "--plot", dir.file("fig.svg")}, no_drivers);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cli::file_exists(dir.file("fig.svg")));
}

}  // namespace
