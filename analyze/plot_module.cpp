// The figure's drawing, a module of its own (tanager-analyze-plot.so): PLplot
// and its cairo, pango and font libraries are loaded only when a figure is
// asked for, not at every start of the analyser.
#include "plot.h"

#include <plplot.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string fmt(const char *f, double v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? "-" : (v > 0 ? "inf" : "-inf");
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Full scale on the time traces: the rails, drawn dashed.
constexpr double RAIL_LOW = -FULL_SCALE_CODES, RAIL_HIGH = FULL_SCALE_CODES - 1;
// Each panel's box, in the page's subpage coordinates: room above the
// spectrum's box for the metrics, so that no text crosses a curve.
constexpr double BOX_LEFT = 0.14, BOX_RIGHT = 0.97, BOX_BOTTOM = 0.14, TRACE_TOP = 0.86, SPECTRUM_TOP = 0.66;

void draw_trace(const plot_series &s, const char *title)
{
    pladv(0);
    plvpor(BOX_LEFT, BOX_RIGHT, BOX_BOTTOM, TRACE_TOP);
    double pad = 0.06 * (RAIL_HIGH - RAIL_LOW);
    plcol0(15);
    plwind(s.x.front(), s.x.back(), RAIL_LOW - pad, RAIL_HIGH + pad);
    plbox("bcnst", 0, 0, "bcnstv", 0, 0);
    pllab("ns", "codes", title);
    plcol0(7);
    pllsty(2);
    for (double rail : {RAIL_LOW, RAIL_HIGH}) {
        PLFLT x[2] = {s.x.front(), s.x.back()}, y[2] = {rail, rail};
        plline(2, x, y);
    }
    pllsty(1);
    plcol0(9);
    plline(static_cast<PLINT>(s.x.size()), s.x.data(), s.y.data());
}

// Marker labels: one a little above its marker, raised further while it
// would sit on an earlier one.
void draw_labels(const plot_series &mk, const std::vector<std::string> &labels, double x_span)
{
    std::vector<std::pair<double, double>> placed;  // x, y of the labels drawn
    for (size_t i = 0; i < mk.x.size(); ++i) {
        double x = mk.x[i], y = std::max(mk.y[i], PLOT_SPECTRUM_FLOOR_DBFS) + 5.0;
        for (bool moved = true; moved;) {
            moved = false;
            for (auto [px, py] : placed)
                if (std::fabs(px - x) < 0.025 * x_span && std::fabs(py - y) < 7.0) {
                    y = py + 7.0;
                    moved = true;
                }
        }
        placed.emplace_back(x, y);
        plptex(x, y, 1.0, 0.0, 0.5, labels[i].c_str());
    }
}

void draw_spectrum(const capture_analysis &a, int ch, const char *title)
{
    plot_series s = spectrum_series(a, ch);
    plot_series mk = marker_series(a, ch);
    const channel_metrics &m = a.ch[ch];
    pladv(0);
    plvpor(BOX_LEFT, BOX_RIGHT, BOX_BOTTOM, SPECTRUM_TOP);
    plcol0(15);
    double top = 10.0;
    plwind(0.0, s.x.back(), PLOT_SPECTRUM_FLOOR_DBFS, top);
    plbox("bcgnst", 0, 0, "bcgnstv", 0, 0);
    pllab("MHz", "dBFS", "");
    plcol0(1);
    plline(static_cast<PLINT>(s.x.size()), s.x.data(), s.y.data());
    if (std::isfinite(m.noise_bin_dbfs)) {
        PLFLT x[2] = {0.0, s.x.back()}, y[2] = {m.noise_bin_dbfs, m.noise_bin_dbfs};
        plcol0(7);
        pllsty(3);
        plline(2, x, y);
        pllsty(1);
    }
    std::vector<std::string> labels;
    for (size_t i = 0; i < mk.x.size(); ++i)
        labels.push_back(i == 0 ? "F" : i <= m.harmonics.size() ? std::to_string(m.harmonics[i - 1].order) : "S");
    plcol0(3);
    for (size_t i = 0; i < mk.x.size(); ++i) {
        double y = std::max(mk.y[i], PLOT_SPECTRUM_FLOOR_DBFS);
        plpoin(1, &mk.x[i], &y, i + 1 == mk.x.size() && labels[i] == "S" ? 2 : 5);
    }
    draw_labels(mk, labels, s.x.back());
    // The title and the metrics above the box.
    plcol0(15);
    plschr(0, 0.7);
    auto bound = [](bool b, const char *sign) { return b ? std::string(sign) : std::string(); };
    std::string l1 = "f " + fmt("%.6f", m.fundamental_hz / 1e6) + " MHz  " + fmt("%.2f", m.fundamental_dbfs) +
                     " dBFS  DC " + fmt("%.2f", m.dc) + "  spur " + fmt("%.3f", m.spur_hz / 1e6) + " MHz " +
                     bound(m.spur_below_noise, "<") + fmt("%.2f", m.spur_dbfs) + " dBFS";
    std::string l2 = "SNR " + fmt("%.2f", m.snr_db) + "  SINAD " + fmt("%.2f", m.sinad_db) + "  SFDR " +
                     bound(m.sfdr_bound, ">") + fmt("%.2f", m.sfdr_dbc) + " dBc  THD " + bound(m.thd_bound, "<") +
                     fmt("%.2f", m.thd_dbc) + " dBc";
    std::string l3 = "ENOB " + fmt("%.2f", m.enob_bits) + " (FS " + fmt("%.2f", m.enob_fs_bits) + ")  SNRFS " +
                     fmt("%.2f", m.snrfs_db) + "  NSD " + fmt("%.2f", m.nsd_dbfs_hz) + " dBFS/Hz  noise bin " +
                     fmt("%.1f", m.noise_bin_dbfs) + " dBFS";
    plmtex("t", 5.5, 0.0, 0.0, l1.c_str());
    plmtex("t", 4.0, 0.0, 0.0, l2.c_str());
    plmtex("t", 2.5, 0.0, 0.0, l3.c_str());
    plschr(0, 0.85);
    plmtex("t", 7.5, 0.5, 0.5, title);
    plschr(0, 1.0);
}

// The page's colours and layout, for any device.
void start_page()
{
    plspage(0.0, 0.0, PLOT_WIDTH_PX, PLOT_HEIGHT_PX, 0, 0);
    plscolbg(255, 255, 255);
    plscol0(15, 0, 0, 0);      // text and axes: black
    plscol0(1, 0, 90, 200);    // spectrum
    plscol0(3, 200, 40, 0);    // markers
    plscol0(7, 140, 140, 140); // full scale, noise floor
    plscol0(9, 0, 130, 60);    // trace
    plssub(2, CAPTURE_CHANNELS);
    plinit();
}

void draw_page(const std::string &title, const capture_data &cap, const capture_analysis &a,
               const char *window)
{
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        std::string t = std::string(CAPTURE_CHANNEL_NAMES[c]) + ": " + title;
        plot_series tr = trace_series(cap, c);
        for (double &x : tr.x)
            x *= 1e9 / a.fs_hz;  // ns
        draw_trace(tr, (std::string(CAPTURE_CHANNEL_NAMES[c]) + " samples").c_str());
        draw_spectrum(a, c, (t + " (window " + window + ")").c_str());
    }
    plend();
}

// The image's rows as PNG's zlib stream (filter "none", the alpha dropped:
// the page is opaque), deflated at a fast level in PLOT_PNG_PARTS parts at
// once, each part's stream ending on a byte boundary (a sync flush) so that
// the parts laid end to end are one stream: the default level spends most
// of a plot's time compressing a mostly white page, and one part is still
// most of what remains. Empty when zlib fails.
constexpr int PLOT_PNG_PARTS = 4;

std::vector<unsigned char> png_image_stream(const std::vector<unsigned char> &rgba)
{
    constexpr size_t row_bytes = 1 + 3 * static_cast<size_t>(PLOT_WIDTH_PX);
    struct part {
        std::vector<unsigned char> out;
        uLong adler = 1;
        uLong size = 0;
        bool ok = false;
    };
    part parts[PLOT_PNG_PARTS];
    auto deflate_part = [&](int k) {
        part &pt = parts[k];
        int y0 = PLOT_HEIGHT_PX * k / PLOT_PNG_PARTS, y1 = PLOT_HEIGHT_PX * (k + 1) / PLOT_PNG_PARTS;
        std::vector<unsigned char> raw(row_bytes * static_cast<size_t>(y1 - y0));
        unsigned char *o = raw.data();
        for (int y = y0; y < y1; ++y) {
            const unsigned char *in = rgba.data() + static_cast<size_t>(y) * PLOT_WIDTH_PX * 4;
            *o++ = 0;  // filter type none
            for (int x = 0; x < PLOT_WIDTH_PX; ++x, in += 4, o += 3) {
                o[0] = in[0];
                o[1] = in[1];
                o[2] = in[2];
            }
        }
        pt.size = static_cast<uLong>(raw.size());
        pt.adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
        z_stream z{};
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        pt.out.resize(deflateBound(&z, pt.size) + 16);
        z.next_in = raw.data();
        z.avail_in = static_cast<uInt>(raw.size());
        z.next_out = pt.out.data();
        z.avail_out = static_cast<uInt>(pt.out.size());
        int rc = deflate(&z, k + 1 == PLOT_PNG_PARTS ? Z_FINISH : Z_SYNC_FLUSH);
        pt.ok = (k + 1 == PLOT_PNG_PARTS ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
        pt.out.resize(pt.out.size() - z.avail_out);
        deflateEnd(&z);
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < PLOT_PNG_PARTS; ++k)
        helpers.emplace_back(deflate_part, k);
    deflate_part(0);
    for (std::thread &t : helpers)
        t.join();
    std::vector<unsigned char> stream = {0x78, 0x01};  // deflate, 32K window, fastest
    uLong adler = 1;
    for (part &pt : parts) {
        if (!pt.ok)
            return {};
        stream.insert(stream.end(), pt.out.begin(), pt.out.end());
        adler = adler32_combine(adler, pt.adler, static_cast<z_off_t>(pt.size));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<unsigned char>(adler >> shift));
    return stream;
}

// libpng's errors end the write quietly (the caller says what failed); the
// system's error of the write that failed is kept for the message.
void png_failed(png_structp png, png_const_charp)
{
    *static_cast<int *>(png_get_error_ptr(png)) = errno;
    png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}

// The file: libpng's header and chunks around the image's stream.
std::string write_png_file(const std::string &path, const std::vector<unsigned char> &stream)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path + ": " + std::strerror(errno);
    static int write_errno;
    write_errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write_errno, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return path + ": " + (write_errno != 0 ? std::strerror(write_errno) : "cannot be written");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, PLOT_WIDTH_PX, PLOT_HEIGHT_PX, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), stream.data(), stream.size());
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    return ok ? "" : path + ": " + std::strerror(errno);
}

std::string write_png(const std::string &path, const std::vector<unsigned char> &rgba)
{
    std::vector<unsigned char> stream = png_image_stream(rgba);
    return stream.empty() ? path + ": cannot be written" : write_png_file(path, stream);
}

// Whether PLplot has the named output device (its driver is installed).
bool plot_device_present(const char *name)
{
    // PLplot's list of the devices its drivers offer on this machine
    constexpr int max_devices = 128;
    const char *menus[max_devices];
    const char *names[max_devices];
    const char **menu_list = menus;
    const char **name_list = names;
    int n = max_devices;
    plgDevs(&menu_list, &name_list, &n);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(names[i], name) == 0)
            return true;
    return false;
}

// Whether the file PLplot wrote ends as a whole figure does (a PNG's IEND
// chunk, an SVG's closing tag): PLplot does not report a failed write.
// Empty when whole, else why not.
std::string whole_plot(const std::string &file, const std::string &format)
{
    std::FILE *in = std::fopen(file.c_str(), "rb");
    if (in == nullptr)
        return std::strerror(errno);
    char tail[32] = {};
    size_t got = 0;
    if (std::fseek(in, -static_cast<long>(sizeof tail), SEEK_END) == 0)
        got = std::fread(tail, 1, sizeof tail, in);
    std::fclose(in);
    std::string end(tail, got);
    bool whole = format == "png" ? end.size() >= 12 && end.compare(end.size() - 8, 4, "IEND") == 0
                                 : end.find("</svg>") != std::string::npos;
    return whole ? "" : "the figure could not be written whole (file system full?)";
}

std::string draw_plot(const std::string &path, const std::string &title, const capture_data &cap,
                      const capture_analysis &a, const char *window)
{
    std::string format = plot_format(path);
    if (format.empty())
        return path + ": a plot is a .png or .svg file";
    // Without the device PLplot asks for another on the terminal: find out first.
    // (PNG is drawn by the cairo driver's memory device, SVG by PLplot's own.)
    const bool png = format == "png";
    const char *device = png ? "memcairo" : "svg";
    if (!plot_device_present(device))
        return path + ": cannot plot: PLplot has no " + device + " device (the package " +
               (png ? "plplot-driver-cairo" : "libplplot17") + " holds it)";
    // The figure is drawn into a file of our naming beside path (PLplot would
    // expand a '%' in path itself) and takes path's place only when it is
    // whole: a full file system leaves no partial plot. PLplot ends the
    // process when it cannot open its file: the file is made first.
    std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    std::string temp = dir + ".tanager-analyze-plot-" + std::to_string(getpid()) + "." + format;
    if (temp.find('%') != std::string::npos)
        return path + ": the plot's folder name holds a '%'";
    int fdesc = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fdesc < 0)
        return path + ": " + std::strerror(errno);
    close(fdesc);

    std::string err;
    if (png) {
        // drawn by cairo into memory, white to begin with, then written
        std::vector<unsigned char> rgba(static_cast<size_t>(PLOT_WIDTH_PX) * PLOT_HEIGHT_PX * 4, 255);
        plsdev("memcairo");
        // Curves antialiased by cairo's fast rasteriser (CAIRO_ANTIALIAS_FAST):
        // to the eye the same lines at a quarter less of the figure's time;
        // text keeps the default antialiasing.
        plsetopt("drvopt", "graphics_anti_aliasing=4");
        plsmema(PLOT_WIDTH_PX, PLOT_HEIGHT_PX, rgba.data());
        start_page();
        draw_page(title, cap, a, window);
        err = write_png(temp, rgba);
        if (!err.empty())
            err = err.substr(temp.size() + 2);
    } else {
        // PLplot's own SVG device writes text as text elements
        plsdev("svg");
        plsfnam(temp.c_str());
        start_page();
        draw_page(title, cap, a, window);
    }
    std::string why = err.empty() ? whole_plot(temp, format) : err;
    if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        std::remove(temp.c_str());
        return path + ": " + why;
    }
    return "";
}

}  // namespace

// PLOT_ENTRY, of type plot_entry.
extern "C" void tanager_plot_write(const plot_request *r, std::string *err)
{
    *err = draw_plot(*r->path, *r->title, *r->cap, *r->a, r->window);
}
static_assert(std::is_same_v<decltype(&tanager_plot_write), plot_entry>);
