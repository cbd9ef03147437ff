// The simulated card's costs against their floors, in one run:
//   register read   read_reg32 of tanager-sim (GPIO SCRATCH) against one
//                   uncontended lock and unlock of the card plus the model's
//                   own work for the read (on a private copy of the card)
//   FIFO read       the same for the ADC 0 FIFO read port, links up
//   register write  write_reg32 of tanager-sim to registers whose writes
//                   change no clock input (GPIO SCRATCH, USER_LED, an SPI
//                   controller's chip select, a receiver's buffer delay),
//                   links up, against the
//                   register read: the goal is at most 4x; and the model's
//                   own work for each on a private copy
//   c FILE          the tool's capture to a file, in-process, against 1 ms
//                   (its settle sleep) + its register accesses at their
//                   measured cost + formatting and writing its 4096 rows
//   dd l            per SPI frame: the LMK04828 dump in-process, accesses
//                   and time per frame, against the frame's 24 bits at the
//                   controller's 20 MHz (the tool polls meanwhile)
//   tanager-simrun  tanager-simrun tanager-drv r against tanager-drv r with
//                   the stand-in preloaded by hand, and tanager-sim r
// It prints figures; nothing here is a test.
//
//   card_bench [runs]

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "card/state_file.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

constexpr uint32_t SCRATCH   = 0x5FF4;
constexpr uint32_t USER_LED  = 0x5014;
constexpr uint32_t LMK_CS    = 0x1070;  // the LMK04828 controller's chip-select channels
constexpr uint32_t RX_DELAY  = 0x6030;  // JESD204 core 0's RX buffer delay
constexpr uint32_t FIFO_CTRL = 0x5074;  // [2] reset, [3] write enable
constexpr uint32_t FIFO_PORT = 0x8000;

// The FIFOs emptied and filled again as a capture starts them.
void refill(bool sleep)
{
    write_reg32(fd, base, FIFO_CTRL, 0x4);
    write_reg32(fd, base, FIFO_CTRL, 0);
    write_reg32(fd, base, FIFO_CTRL, 0x8);
    if (sleep)
        zt_delay(1000);
}

using bench::mean_ns;
using bench::median_ns;
using bench::run;

double per_read_ns(uint32_t offset, int reads)
{
    uint32_t v = 0;
    return mean_ns(reads, [&] { read_reg32(fd, base, offset, &v); });
}

double per_write_ns(uint32_t offset, uint32_t value, int writes)
{
    return mean_ns(writes, [&] { write_reg32(fd, base, offset, value); });
}

// The model's work for one write, as card_file_write32 does it without the
// lock, on a private copy of the card.
double model_write_ns(const card_state &card, uint32_t offset, uint32_t value, int n)
{
    auto copy = std::make_unique<card_state>(card);
    return mean_ns(n, [&] { card_write32(*copy, offset, value, card_time_now(copy->time)); });
}

// One lock and unlock of the card, uncontended.
double lock_pair_ns(card_file &card, int n)
{
    return mean_ns(n, [&] {
        card_lock(&card);
        card_unlock(&card);
    });
}

// The model's work for one read, on a private copy of the card: no lock,
// no shared mapping.
double model_read_ns(const card_state &card, uint32_t offset, int n)
{
    auto     copy = std::make_unique<card_state>(card);
    uint32_t sum  = 0;
    double   ns   = mean_ns(n, [&] { sum += card_read32_now(*copy, offset); });
    if (sum == 0x12345678)
        std::printf(" ");
    return ns;
}

// The same for the 4096 words of a full FIFO, and through the tool's access;
// the model's also through the ideal converter.
double fifo_read_ns(bool model, const card_state &card, uint32_t converter = CONVERTER_DATASHEET)
{
    std::vector<double> t;
    for (int run = 0; run < 9; ++run) {
        refill(true);
        uint32_t v = 0;
        if (model) {
            auto copy = std::make_unique<card_state>(card);
            copy->bench.converter = converter;
            t.push_back(mean_ns(4096, [&] { v += card_read32_now(*copy, FIFO_PORT); }));
        } else {
            t.push_back(mean_ns(4096, [&] { read_reg32(fd, base, FIFO_PORT, &v); }));
        }
        if (v == 0x12345678)
            std::printf(" ");
    }
    return bench::median(t);
}

// Formatting and writing 4096 capture rows as the tool does.
double format_rows_ns(const std::string &path)
{
    return median_ns(9, [&] {
        std::FILE *out = std::fopen(path.c_str(), "w");
        std::fputs("ADC0 A\tADC0 B\tADC1 A\tADC1 B\n", out);
        for (int row = 0; row < 4096; ++row)
            std::fprintf(out, "%d\t%d\t%d\t%d\n", capture_sample(static_cast<uint32_t>(row * 7) & 0xFFFF),
                         capture_sample(static_cast<uint32_t>(row * 13) & 0xFFFF),
                         capture_sample(static_cast<uint32_t>(row * 17) & 0xFFFF),
                         capture_sample(static_cast<uint32_t>(row * 19) & 0xFFFF));
        std::fclose(out);
    });
}

// Standard output to the file open on fd around an in-process command.
template <typename Fn>
void stdout_to(int fd, Fn &&fn)
{
    std::fflush(stdout);
    int saved = dup(1);
    dup2(fd, 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// Standard output to /dev/null around an in-process command.
template <typename Fn>
void quietly(Fn &&fn)
{
    int null = open("/dev/null", O_WRONLY);
    stdout_to(null, fn);
    close(null);
}

constexpr int N = 200000;  // accesses timed for each per-access figure

// The per-access costs that the later figures are measured against.
struct read_costs {
    double lock;   // one lock and unlock
    double m_reg;  // the model's work for a register read
    double reg;    // a register read
    double fifo;   // a FIFO read
};

read_costs read_figures(card_file &own)
{
    per_read_ns(SCRATCH, 10000);  // warm up
    read_costs c{};
    c.lock         = lock_pair_ns(own, N);
    c.m_reg        = model_read_ns(*own.card, SCRATCH, N);
    c.reg          = per_read_ns(SCRATCH, N);
    c.fifo         = fifo_read_ns(false, *own.card);
    double m_fifo  = fifo_read_ns(true, *own.card);
    double m_ideal = fifo_read_ns(true, *own.card, CONVERTER_IDEAL);

    std::printf("figure            measured       floor    ratio   (floor)\n");
    std::printf("register read   %8.1f ns %8.1f ns %7.2f   (lock %.1f ns + model %.1f ns)\n", c.reg,
                c.lock + c.m_reg, c.reg / (c.lock + c.m_reg), c.lock, c.m_reg);
    std::printf("FIFO read       %8.1f ns %8.1f ns %7.2f   (lock %.1f ns + model %.1f ns; full FIFO; the model %.1f ns "
                "through the ideal converter)\n",
                c.fifo, c.lock + m_fifo, c.fifo / (c.lock + m_fifo), c.lock, m_fifo, m_ideal);
    return c;
}

void write_figures(card_file &own, const read_costs &c)
{
    struct write_case {
        const char *what;
        uint32_t    offset, value;
    };
    const write_case writes[] = {{"write SCRATCH", SCRATCH, 0x5A5A5A5A},
                                 {"write USER_LED", USER_LED, 0x5},
                                 {"write SPI CS", LMK_CS, own.card->spi[0].reg[(LMK_CS & 0xFFF) / 4]},
                                 {"write RX delay", RX_DELAY, 0}};
    for (const write_case &w : writes) {
        double wr   = per_write_ns(w.offset, w.value, N);
        double m_wr = model_write_ns(*own.card, w.offset, w.value, N);
        std::printf("%-15s %8.1f ns %8.1f ns %7.2f   (against the register read, at most 4; model %.1f ns, %.2f x "
                    "the model's read)\n",
                    w.what, wr, c.reg, wr / c.reg, m_wr, m_wr / c.m_reg);
    }
}

// c FILE: 3 writes, 1 status read and 8192 port reads; 1 ms + 2 us of sleeps.
void capture_figure(const bench::setup &s, const read_costs &c)
{
    const std::string rows = s.file("rows.txt");
    char *cargs[] = {const_cast<char *>(rows.c_str()), nullptr};
    double capture = 0;
    quietly([&] { capture = median_ns(s.runs, [&] { cmd_capture(1, cargs); }); });
    double format = format_rows_ns(s.file("format.txt"));
    double floor  = 1.002e6 + 8192 * c.fifo + 4 * c.reg + format;
    std::printf("c FILE          %8.3f ms %8.3f ms %7.2f   (1 ms + 8192 x %.0f ns + formatting %.3f ms)\n",
                capture / 1e6, floor / 1e6, capture / floor, c.fifo, format / 1e6);
}

// The lines dd l prints: one a register, each one SPI frame.
int dump_frames(const bench::setup &s, char **dargs)
{
    std::FILE *probe  = std::fopen(s.file("dd.txt").c_str(), "w+");
    int        frames = 0;
    stdout_to(fileno(probe), [&] { cmd_dump_dev(1, dargs); });
    std::rewind(probe);
    for (int c = 0; (c = std::fgetc(probe)) != EOF;)
        frames += c == '\n';
    std::fclose(probe);
    return frames;
}

// dd l: one line per LMK04828 register, each one SPI frame.
void dump_figure(const bench::setup &s, card_file &own)
{
    uint64_t before = own.card->accesses;
    char     l[]    = "l";
    char    *dargs[] = {l, nullptr};
    double   dump    = 0;
    quietly([&] { dump = median_ns(s.runs, [&] { cmd_dump_dev(1, dargs); }); });
    uint64_t accesses = (own.card->accesses - before) / static_cast<uint64_t>(s.runs);
    int      frames   = dump_frames(s, dargs);
    if (frames > 0) {
        double per_frame  = dump / frames;
        double acc_frame  = static_cast<double>(accesses) / frames;
        // The controller is busy for the frame's 24 bits at 20 MHz; the
        // tool polls its status meanwhile, so the polls fill that time.
        double frame_floor = 24.0 / 20e6 * 1e9;
        std::printf("dd l per frame  %8.1f ns %8.1f ns %7.2f   (%d frames, %.1f accesses each, the status polls "
                    "included; floor: 24 bits at 20 MHz)\n",
                    per_frame, frame_floor, per_frame / frame_floor, frames, acc_frame);
    }
}

// tanager-simrun's own cost, process start-up included.
void simrun_figure(const bench::setup &s)
{
    const int runs = s.runs;
    const std::vector<std::string> preload = {s.card_env.front(), "LD_PRELOAD=" + s.standin()};
    double sim    = median_ns(runs, [&] { run({s.program("tanager-sim"), "r", "0x5FF4"}, s.card_env); });
    double drv    = median_ns(runs, [&] { run({s.program("tanager-drv"), "r", "0x5FF4"}, preload); });
    double simrun = median_ns(runs, [&] { run({s.program("tanager-simrun"), "tanager-drv", "r", "0x5FF4"}, s.card_env); });
    double exec1  = median_ns(runs, [&] { run({"/bin/true"}, {}); });
    std::printf("simrun drv r    %8.3f ms %8.3f ms %7.2f   (tanager-drv r preloaded by hand; simrun adds %.3f ms;"
                " tanager-sim r %.3f ms; one run of /bin/true %.3f ms)\n",
                simrun / 1e6, drv / 1e6, simrun / drv, (simrun - drv) / 1e6, sim / 1e6, exec1 / 1e6);
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::setup s = bench::start("card-bench", argc, argv, 15);
    setenv("TANAGER_SIM_STATE", s.card.c_str(), 1);  // for the tool's objects in this process
    bench::bring_up(s, {"i", "b0"});
    if (zt_transport_open() != 0)
        return 2;
    update_dev_base(fd, base);
    card_file own{};
    bench::attach_card(own, s.card);

    const read_costs c = read_figures(own);
    write_figures(own, c);
    capture_figure(s, c);
    dump_figure(s, own);
    simrun_figure(s);

    card_detach(&own);
    zt_transport_close();
    bench::finish(s);
    return 0;
}
