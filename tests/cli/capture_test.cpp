// The ADC capture (c) through the real programs: tanager-sim on the simulated
// card, tanager-lb and tanager-drv through the driver stand-in, native and
// PowerPC, and tanager-pci on a mocked bus (a plain window, and the card).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "mock_pci.h"

namespace {

constexpr const char *CARRIER_PROGRAMS[] = {"tanager-sim", "tanager-lb", "tanager-drv"};

constexpr const char *HEADER   = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
constexpr const char *START    = "start reading adc fifo \n";
constexpr const char *NOT_FULL = "ADC1 and ADC0 FIFOs are not full. FIFO status = ";

// Brings the card up as the tool does, so the links run and the FIFOs fill.
void bring_up(const cli::card &c)
{
    cli::result res = c.sim({"i"});
    ASSERT_EQ(res.status, 0) << res.out << res.err;
    ASSERT_NE(res.out.find("Checking JESD204 core 1 links ... linked."), std::string::npos) << res.out;
}

std::string rows_of(const std::vector<std::string> &cycle, int rows)
{
    std::string out;
    for (int i = 0; i < rows; ++i)
        out += cycle[static_cast<size_t>(i) % cycle.size()];
    return out;
}

TEST(CaptureCli, NotFullLeavesNoFile)
{
    for (const cli::target &t : cli::carrier_targets()) {
        cli::card c(t);
        // 0x60006000: both FIFOs empty, the links are down on a card not brought up
        for (const char *program : CARRIER_PROGRAMS) {
            SCOPED_TRACE(t.name + " " + program);
            cli::expect_output(c.run(program, {"c", c.dir.file("new.txt")}),
                               std::string(NOT_FULL) + "0x60006000\n");
            EXPECT_FALSE(cli::file_exists(c.dir.file("new.txt")));
        }
        bring_up(c);
        cli::write_file(c.dir.file("old.txt"), "kept\n");
        struct f { const char *adc; const char *status; };
        // one FIFO full and the other not
        for (const f &x : {f{"1", "0x60001000"}, f{"0", "0x10006000"}}) {
            c.simctl({"fault", "fifo", x.adc, "never-fills"});
            for (const char *program : CARRIER_PROGRAMS) {
                SCOPED_TRACE(t.name + " " + program + " never-fills " + x.adc);
                cli::result res = c.run(program, {"c", c.dir.file("old.txt")});
                EXPECT_EQ(res.out, std::string(NOT_FULL) + x.status + "\n");
                EXPECT_EQ(res.status, 0);
                EXPECT_EQ(cli::read_file(c.dir.file("old.txt")), "kept\n");  // not truncated
            }
            c.simctl({"fault", "fifo", x.adc, "clear"});
        }
    }
}

TEST(CaptureCli, SampleWordsDecodeAlikeOnEveryProgram)
{
    // Upper half to column A, lower half to column B, 12-bit two's complement
    // above 4 dropped bits, on little- and big-endian programs alike.
    const std::vector<std::string> cycle = {"2047\t-2048\t1\t2047\n", "-1\t0\t-2048\t-1\n",
                                            "0\t-1\t0\t1\n"};
    for (const cli::target &t : cli::carrier_targets()) {
        cli::card c(t);
        bring_up(c);
        c.simctl({"fault", "fifo", "0", "words", "0x7FF08000", "0xFFF0000F", "0x000FFFF0"});
        c.simctl({"fault", "fifo", "1", "words", "0x00107FFF", "0x8000FFF0", "0x0000001F"});
        for (const char *program : CARRIER_PROGRAMS) {
            SCOPED_TRACE(t.name + " " + program);
            cli::expect_output(c.run(program, {"c"}), std::string(START) + HEADER + rows_of(cycle, 512));

            std::string path = c.dir.file(std::string(program) + ".txt");
            cli::write_file(path, "stale contents\n");
            cli::expect_output(c.run(program, {"c", path}),
                               std::string(START) + ">>> Recording to file '" + path + "'\n");
            std::string text = cli::read_file(path);
            EXPECT_EQ(text.substr(0, 28), HEADER);
            EXPECT_EQ(text, HEADER + rows_of(cycle, 4096));
        }
    }
}

TEST(CaptureCli, OpenFailureAndWrongOptions)
{
    for (const cli::target &t : cli::carrier_targets()) {
        cli::card c(t);
        bring_up(c);
        for (const char *program : CARRIER_PROGRAMS) {
            SCOPED_TRACE(t.name + " " + program);
            std::string path = c.dir.file("no-such-dir/rows.txt");
            cli::expect_output(c.run(program, {"c", path}), START, path + ": No such file or directory\n");

            // two options: usage, and the FIFO control register keeps what it held
            ASSERT_EQ(c.run(program, {"w", "0x5074", "0"}).status, 0);
            cli::expect_output(c.run(program, {"c", c.dir.file("a"), c.dir.file("b")}), "",
                               cli::usage_text(0x12), 1);
            EXPECT_EQ(c.run(program, {"r", "0x5074"}).out, "Read value = 0x00000000 @ register address 0x5074\n");
            EXPECT_FALSE(cli::file_exists(c.dir.file("a")));
        }
    }
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t line_count(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A capture killed while it writes over an earlier one (the test hook
// TANAGER_SIM_DIE_LOCKED kills it in mid read-out) leaves the earlier
// capture whole and one file of its own beside it, which the next capture
// of that file removes; a capture is renamed into place only when complete,
// with the file's mode. What is no plain file of one link (a symbolic
// link, a file of two names) is written in place, as a new file is.
TEST(CaptureCli, AnInterruptedCaptureLeavesTheEarlierOneWhole)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::card c(t);
        bring_up(c);
        const std::string dir = c.dir.file("out");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string rows = dir + "/rows.tsv";
        cli::expect_output(c.sim({"c", rows}), std::string(START) + ">>> Recording to file '" + rows + "'\n");
        const std::string first = cli::read_file(rows);
        ASSERT_EQ(line_count(first), 4097u);
        ASSERT_EQ(chmod(rows.c_str(), 0640), 0);
        // not removed by any capture: another file's, a live capture's, not a process ID
        const std::string live = ".rows.tsv.capture-" + std::to_string(getpid());
        for (const std::string &other : {std::string(".other.capture-1"), live, std::string(".rows.tsv.capture-x1")})
            cli::write_file(dir + "/" + other, "not ours\n");

        cli::options o = c.opt("tanager-sim");
        o.env.emplace_back("TANAGER_SIM_DIE_LOCKED", "4000");  // about halfway through the rows
        cli::result killed = cli::run(t, "tanager-sim", {"c", rows}, o);
        EXPECT_EQ(killed.status, 128 + 9);
        EXPECT_EQ(cli::read_file(rows), first);
        std::vector<std::string> names = names_in(dir);
        ASSERT_EQ(names.size(), 5u);
        // one more: ".rows.tsv.capture-<its PID>"
        std::vector<std::string> before{".other.capture-1", live, ".rows.tsv.capture-x1"};
        std::string left;
        for (const std::string &n : names)
            if (n != "rows.tsv" && std::find(before.begin(), before.end(), n) == before.end())
                left = n;
        EXPECT_EQ(left.rfind(".rows.tsv.capture-", 0), 0u) << left;
        EXPECT_GT(cli::read_file(dir + "/" + left).size(), 28u);

        cli::expect_output(c.sim({"c", rows}), std::string(START) + ">>> Recording to file '" + rows + "'\n");
        const std::string second = cli::read_file(rows);
        EXPECT_EQ(line_count(second), 4097u);
        EXPECT_NE(second, first);  // the card's time moved: other samples
        struct stat st{};
        ASSERT_EQ(stat(rows.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        before.push_back("rows.tsv");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(names_in(dir), before);

        // written in place, as before: through a link, into a file of two names
        const std::string link = dir + "/link.tsv", twin = dir + "/twin.tsv";
        ASSERT_EQ(symlink("rows.tsv", link.c_str()), 0);
        cli::expect_output(c.sim({"c", link}), std::string(START) + ">>> Recording to file '" + link + "'\n");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        const std::string third = cli::read_file(rows);
        EXPECT_EQ(line_count(third), 4097u);
        EXPECT_NE(third, second);
        ASSERT_EQ(::link(rows.c_str(), twin.c_str()), 0);
        cli::expect_output(c.sim({"c", rows}), std::string(START) + ">>> Recording to file '" + rows + "'\n");
        EXPECT_EQ(cli::read_file(twin), cli::read_file(rows));
        EXPECT_NE(cli::read_file(twin), third);
        EXPECT_EQ(names_in(dir).size(), 6u);
    }
}

// ---- The captured tone -------------------------------------------------------

struct tone {
    int    bin;        // cycles in 4096 samples
    double amplitude;  // codes
};

// The strongest non-DC bin of one column and its amplitude.
tone dominant(const std::vector<int> &x)
{
    const size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        s[i] = std::sin(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    }
    tone best{0, 0.0};
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (k * i) % n;
            re += x[i] * c[j];
            im -= x[i] * s[j];
        }
        double amp = 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
        if (amp > best.amplitude)
            best = {static_cast<int>(k), amp};
    }
    return best;
}

std::vector<std::vector<int>> columns(const std::string &text)
{
    std::vector<std::vector<int>> cols(4);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        for (auto &col : cols) {
            int v = 0;
            fields >> v;
            col.push_back(v);
        }
    }
    return cols;
}

TEST(CaptureCli, CapturedTonesAreTheInputsSet)
{
    const double fs = 1.0e9;
    const tone set[4] = {{101, 1000.0}, {203, 1800.0}, {307, 500.0}, {1021, 2000.0}};
    std::string first;  // every program on every target records the same block
    for (const cli::target &t : cli::carrier_targets()) {
        cli::card c(t);
        bring_up(c);
        c.simctl({"bench", "phase", "fixed"});  // every capture from the set phases: programs compare
        for (int ch = 0; ch < 4; ++ch) {
            char freq[64], amp[64];
            std::snprintf(freq, sizeof freq, "%.17g", set[ch].bin * fs / 4096);
            std::snprintf(amp, sizeof amp, "%g", set[ch].amplitude);
            c.simctl({"input", std::to_string(ch), "freq", freq});
            c.simctl({"input", std::to_string(ch), "amp", amp});
            c.simctl({"input", std::to_string(ch), "phase", std::to_string(37 * ch)});
        }
        c.simctl({"input", "3", "noise", "4"});
        for (const char *program : {"tanager-sim", "tanager-lb", "tanager-drv", "tanager-pci"}) {
            SCOPED_TRACE(t.name + " " + program);
            if (std::string(program) == "tanager-pci" && !cli::runnable(t, program))
                continue;  // natively only
            std::string path = c.dir.file("tone.txt");
            ASSERT_EQ(c.run(program, {"c", path}).status, 0);
            std::string text = cli::read_file(path);
            std::vector<std::vector<int>> cols = columns(text);
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(cols[ch].size(), 4096u);
                tone got = dominant(cols[ch]);
                EXPECT_EQ(got.bin, set[ch].bin) << "channel " << ch;
                EXPECT_NEAR(got.amplitude, set[ch].amplitude, 0.01 * set[ch].amplitude) << "channel " << ch;
            }
            if (first.empty())
                first = text;
            EXPECT_EQ(text, first);  // deterministic for the seed, on every host
        }
    }
}

// ---- tanager-pci on a mocked bus ----------------------------------------------

constexpr uint64_t BAR0 = 0xFE000000;

void put_word(const std::string &mem, uint32_t off, uint32_t v)
{
    mock_pci::put_bytes(mem, BAR0 + off, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

// The amplitude at bin m of one column, in codes (peak).
double amplitude_at(const std::vector<int> &x, size_t m)
{
    const size_t n = x.size();
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * M_PI * static_cast<double>((m * i) % n) / static_cast<double>(n);
        re += x[i] * std::cos(a);
        im -= x[i] * std::sin(a);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

// SNRFS of one column with its tone at bin m: its power less DC, the tone and
// the second and third harmonics (where sampling folds them), against a
// full-scale sine's.
double snrfs_db(const std::vector<int> &x, size_t m)
{
    const size_t n = x.size();
    double mean = 0, power = 0;
    for (int v : x)
        mean += v / static_cast<double>(n);
    for (int v : x)
        power += (v - mean) * (v - mean) / static_cast<double>(n);
    double noise = power;
    for (size_t h = 1; h <= 3; ++h) {
        size_t b = (m * h) % n;
        double a = amplitude_at(x, b > n / 2 ? n - b : b);
        noise -= a * a / 2;
    }
    return 10 * std::log10(2048.0 * 2048.0 / 2 / noise);
}

// What the datasheet's figures give: noise density -151 dBFS/Hz over the
// first Nyquist zone at 1 GSPS, jitter of sqrt(55^2 + 115^2) fs on an input
// at -1 dBFS.
double datasheet_snrfs_db(double freq_hz)
{
    double converter = std::pow(10, (-151 + 10 * std::log10(0.5e9)) / 10);
    double jitter    = std::pow(2 * M_PI * freq_hz * std::hypot(55e-15, 115e-15), 2) * std::pow(10, -0.1);
    return -10 * std::log10(converter + jitter);
}

// A card as the bench sets it up: every input at -1 dBFS through the
// AD9234's datasheet converter, SNRFS 64 dB at 10-17 MHz and a dB less at
// 450 MHz, as the tool captures it.
TEST(CaptureCli, DefaultSignalIsTheDatasheetConverters)
{
    cli::card c(cli::native());
    c.simctl({"reset", "--bench", "--force"});
    bring_up(c);
    const size_t bins[4] = {41, 51, 61, 71};
    std::string path = c.dir.file("default.txt");
    ASSERT_EQ(c.sim({"c", path}).status, 0);
    std::vector<std::vector<int>> cols = columns(cli::read_file(path));
    for (size_t ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        ASSERT_EQ(cols[ch].size(), 4096u);
        EXPECT_NEAR(20 * std::log10(amplitude_at(cols[ch], bins[ch]) / 2048), -1.0, 0.05);
        EXPECT_NEAR(snrfs_db(cols[ch], bins[ch]), datasheet_snrfs_db(bins[ch] * 1e9 / 4096), 1.0);
    }
    char freq[64];
    std::snprintf(freq, sizeof freq, "%.17g", 1843 * 1e9 / 4096);  // 450 MHz
    c.simctl({"input", "0", "freq", freq});
    ASSERT_EQ(c.sim({"c", path}).status, 0);
    cols = columns(cli::read_file(path));
    EXPECT_NEAR(snrfs_db(cols[0], 1843), datasheet_snrfs_db(1843 * 1e9 / 4096), 1.0);
    EXPECT_NE(c.simctl({"show", "bench"}).find("\nconverter = datasheet\n"), std::string::npos);
}

// The ideal converter: every sample the input rounded, as tests that need
// exact samples compute them; the setting shown, and a wrong one refused.
TEST(CaptureCli, IdealConverterGivesTheInputRounded)
{
    cli::card c(cli::native());
    bring_up(c);
    c.simctl({"bench", "converter", "ideal"});
    c.simctl({"bench", "phase", "fixed"});  // the capture starts at sample 0 of the set phase
    c.simctl({"input", "0", "freq", "24658203.125"});  // 101 cycles in 4096 samples
    c.simctl({"input", "0", "amp", "2000"});
    c.simctl({"input", "0", "noise", "0"});
    std::string path = c.dir.file("ideal.txt");
    ASSERT_EQ(c.sim({"c", path}).status, 0);
    std::vector<int> a = columns(cli::read_file(path))[0];
    ASSERT_EQ(a.size(), 4096u);
    for (size_t k = 0; k < a.size(); ++k) {
        double v = 2000 * std::sin(2 * M_PI * static_cast<double>(101 * k % 4096) / 4096);
        ASSERT_LE(std::fabs(a[k] - v), 0.5 + 1e-9) << "sample " << k;
    }
    EXPECT_NE(c.simctl({"show", "bench"}).find("\nconverter = ideal\n"), std::string::npos);
    cli::expect_output(c.run("tanager-simctl", {"bench", "converter", "exact"}), "",
                       "usage: tanager-simctl bench converter <ideal|datasheet>\n", 2);
    cli::expect_output(c.run("tanager-simctl", {"bench", "converter"}), "",
                       "usage: tanager-simctl bench converter <ideal|datasheet>\n", 2);
}

TEST(CaptureCli, PciProgramOnAMockedBus)
{
    const std::string head = "tanager: Found AMC Carrier board at 3:0.0\n"
                             "tanager: BAR0 start 0xFE000000 size 0x00010000\n";
    cli::temp_dir dir;
    std::vector<mock_pci::device> bus{mock_pci::device{}};
    std::string mem = mock_pci::make_mem(dir, bus);

    // Status words: only bits 12 and 28 together start the read-out.
    for (auto [status, shown] : {std::pair{0x0u, "0x0"}, {0x1000u, "0x1000"}, {0x5FFF6FFFu, "0x5FFF6FFF"}}) {
        put_word(mem, 0x5078, status);
        cli::result res = mock_pci::run(dir, bus, {"c", dir.file("x.txt")}, mem);
        EXPECT_EQ(res.out, head + NOT_FULL + shown + "\n");
        EXPECT_EQ(res.status, 0);
        EXPECT_FALSE(cli::file_exists(dir.file("x.txt")));
    }
    // The mocked window is plain memory: every read of a port gives its word.
    put_word(mem, 0x5078, 0x10001000);
    put_word(mem, 0x8000, 0x7FF08000);
    put_word(mem, 0x9000, 0xFFF0000F);
    cli::result out = mock_pci::run(dir, bus, {"c"}, mem);
    EXPECT_EQ(out.out, head + START + HEADER + rows_of({"2047\t-2048\t-1\t0\n"}, 512));
    EXPECT_EQ(out.status, 0);
    cli::result file = mock_pci::run(dir, bus, {"c", dir.file("x.txt")}, mem);
    EXPECT_EQ(file.out, head + START + ">>> Recording to file '" + dir.file("x.txt") + "'\n");
    EXPECT_EQ(cli::read_file(dir.file("x.txt")), HEADER + rows_of({"2047\t-2048\t-1\t0\n"}, 4096));
    // the sequence left write enable set
    std::vector<uint8_t> ctrl = mock_pci::get_bytes(mem, BAR0 + 0x5074, 4);
    EXPECT_EQ(ctrl, (std::vector<uint8_t>{8, 0, 0, 0}));
}

}  // namespace
