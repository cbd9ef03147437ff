// tanager-analyze capture, as whole-process wall times (medians), side by
// side: the capture alone, with a PNG figure, with an SVG figure, and the
// floor (bench/fftw_floor: one FFTW plan and four transforms). Prints the
// two ratios the analyser is held to: the PNG figure against the capture
// alone, and the capture alone against the floor.
//
//   analyze_bench [runs] [capture.tsv]   (default: 31 runs, a 4096-row
//                                         capture of four noisy tones)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"

namespace {

std::string synthetic_capture(const bench::setup &s)
{
    std::string path = s.file("capture.tsv");
    std::ofstream f(path);
    std::mt19937 rng(1);
    std::normal_distribution<double> g(0, 2);
    f << "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
    for (int i = 0; i < 4096; ++i) {
        for (int c = 0; c < 4; ++c) {
            double v = 1500 * std::sin(2 * 3.14159265358979 * (41 + 10 * c) * i / 4096) + g(rng);
            f << std::lround(v) << (c < 3 ? '\t' : '\n');
        }
    }
    return path;
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::setup s = bench::start("analyze-bench", argc, argv, 31);
    const int runs = s.runs;
    bool own = argc <= 2;
    std::string cap = own ? synthetic_capture(s) : argv[2];
    std::string analyze = s.program("tanager-analyze");
    std::string png = cap + ".png", svg = cap + ".svg";
    double plain = bench::median_run_ns({analyze, "capture", cap}, {}, runs);
    double with_png = bench::median_run_ns({analyze, "capture", cap, "--plot", png}, {}, runs);
    double with_svg = bench::median_run_ns({analyze, "capture", cap, "--plot", svg}, {}, runs);
    double floor = bench::median_run_ns({s.program("bench/fftw_floor"), "4096"}, {}, runs);
    std::printf("tanager-analyze capture, whole process, median of %d runs\n", runs);
    std::printf("  capture FILE               %8.2f ms\n", plain / 1e6);
    std::printf("  capture FILE --plot .png   %8.2f ms\n", with_png / 1e6);
    std::printf("  capture FILE --plot .svg   %8.2f ms\n", with_svg / 1e6);
    std::printf("  floor: 1 plan, 4 transforms %7.2f ms\n", floor / 1e6);
    std::printf("ratio png plot / capture     %8.2f x  (goal 8)\n", with_png / plain);
    std::printf("ratio capture / floor        %8.2f x  (goal 1.5)\n", plain / floor);
    if (!own) {
        std::remove(png.c_str());
        std::remove(svg.c_str());
    }
    bench::finish(s);
    return 0;
}
