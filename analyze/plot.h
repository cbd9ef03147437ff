// One figure per capture, PNG or SVG by the file's extension (PLplot: PNG
// drawn by its cairo driver into memory and written by libpng at a fast
// compression level; SVG by its own SVG device, text as text elements): per
// channel the time trace of the first samples in ns between the full-scale
// rails, and the spectrum in dBFS against MHz with the noise floor drawn,
// fundamental, harmonics and the SFDR spur marked (labels kept apart), the
// metrics written above it, clear of the trace.
#pragma once

#include <string>
#include <vector>

#include "capture_file.h"
#include "spectrum.h"

inline constexpr int    PLOT_WIDTH_PX  = 1600;
inline constexpr int    PLOT_HEIGHT_PX = 1800;
inline constexpr size_t PLOT_TRACE_SAMPLES = 200;
inline constexpr double PLOT_SPECTRUM_FLOOR_DBFS = -160.0;  // the spectrum's lowest level drawn

// The arrays handed to the library for one curve.
struct plot_series {
    std::vector<double> x, y;
};

plot_series trace_series(const capture_data &cap, int ch);               // sample number, codes
plot_series spectrum_series(const capture_analysis &a, int ch);          // MHz, dBFS
plot_series marker_series(const capture_analysis &a, int ch);            // fundamental, harmonics, a spur

// The extensions the program can write ("png", "svg"), or "" for others.
std::string plot_format(const std::string &path);

// Writes the figure; returns an error text, empty on success. The drawing
// is the plotting module's (PLOT_MODULE, in the installed private library
// folder or beside the program in the build), loaded on the first figure.
std::string write_plot(const std::string &path, const std::string &title, const capture_data &cap,
                       const capture_analysis &a);

// The plotting module and its one entry, PLOT_ENTRY, of type plot_entry.
inline constexpr const char *PLOT_MODULE = "tanager-analyze-plot.so";
inline constexpr const char *PLOT_ENTRY  = "tanager_plot_write";
struct plot_request {
    const std::string *path, *title;
    const capture_data *cap;
    const capture_analysis *a;
    const char *window;  // the window's name
};
using plot_entry = void (*)(const plot_request *request, std::string *error);
