// tanager-analyze pattern: every test mode of the simulated card's AD9234s
// (0x550) exact, each data-path fault of the FPGA's transport layer found as
// that bit under ramp and PN9, and synthetic captures for what the card does
// not make (one wrong bit in PN23, a user pattern). The expected sequences
// are generated here from the polynomials, not by the analyser.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "analyze_support.h"
#include "card_fixture.h"

namespace {

using analyze_test::analyze;
using analyze_test::analyze_json;
using nlohmann::json;

// A card brought up with b0 and its captures taken from the FIFO's first
// sample, ADC 0 and 1 in test mode `mode`.
std::string capture_mode(const cli::card &card, const char *mode, const std::string &name)
{
    card.ok({"wd", "a0", "0x550", mode});
    card.ok({"wd", "a1", "0x550", mode});
    std::string file = card.dir.file(name);
    card.ok({"c", file});
    return file;
}

void bring_up(const cli::card &card)
{
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.simctl({"bench", "phase", "fixed"});
    card.ok({"i", "b0"});
}

// The first row of a capture, as four codes.
std::vector<int> first_row(const std::string &file)
{
    std::istringstream in(cli::read_file(file));
    std::string line;
    std::getline(in, line);  // the header
    std::getline(in, line);
    std::vector<int> v(4);
    std::sscanf(line.c_str(), "%d\t%d\t%d\t%d", &v[0], &v[1], &v[2], &v[3]);
    return v;
}

TEST(AnalyzePattern, EveryTestModeOfTheCardExact)
{
    cli::card card{cli::native()};
    bring_up(card);
    const struct {
        const char *mode, *pattern;
    } modes[] = {{"0x1", "midscale"}, {"0x2", "posfs"}, {"0x3", "negfs"}, {"0x4", "checkerboard"},
                 {"0x5", "pn23"},     {"0x6", "pn9"},   {"0x7", "toggle"}, {"0xF", "ramp"}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.pattern);
        std::string file = capture_mode(card, m.mode, std::string("cap") + m.pattern + ".tsv");
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"pattern", file, "--json"}, {"pattern", file, "--json", "--expect", m.pattern}}) {
            json j = analyze_json(args);
            ASSERT_EQ(j["channels"].size(), 4u);
            for (const json &c : j["channels"]) {
                EXPECT_EQ(c["pattern"], m.pattern) << c.dump();
                EXPECT_EQ(c["errors"], 0) << c.dump();
                EXPECT_EQ(c["samples"], 4096);
                EXPECT_TRUE(c["first_error"].is_null());
                EXPECT_EQ(c["bit_errors"], json(std::vector<int>(12, 0)));
            }
        }
    }
    // The text for the ramp, byte for byte: its start is the first row's 12 bits.
    std::string ramp = capture_mode(card, "0xF", "ramp.tsv");
    std::vector<int> row = first_row(ramp);
    std::string text = "Pattern check " + ramp + ":\n";
    const char *names[] = {"ADC0 A", "ADC0 B", "ADC1 A", "ADC1 B"};
    for (int c = 0; c < 4; ++c)
        text += std::string(names[c]) + ": ramp from " + std::to_string(row[static_cast<size_t>(c)] & 0xFFF) +
                ", 4096 samples, 0 errors\n";
    cli::expect_output(analyze({"pattern", ramp}), text);
    // The wrong pattern expected: errors, exit status 1.
    cli::result r = analyze({"pattern", ramp, "--expect", "pn9", "--channel", "ADC1 B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Pattern check " + ramp + ":\nADC1 B: pn9 ", 0), 0u) << r.out;
    card.ok({"wd", "a0", "0x550", "0"});
    card.ok({"wd", "a1", "0x550", "0"});
}

// Each fault of the transport layer, on one channel at a time, found under
// ramp and PN9 as exactly its bit (a swap as its two bits, equally often);
// the other channels stay exact. status names the fault; clear and reset take
// it away. The carrier's PowerPC programs (the card's code built big-endian,
// 32-bit) make the same captures.
void data_path_faults(const cli::target &t)
{
    cli::card card{t};
    bring_up(card);
    const struct {
        std::vector<std::string> fault;
        int channel;
        std::vector<int> bits;
        const char *status;
    } faults[] = {
        {{"0", "a", "stuck0", "3"}, 0, {3}, "data path fault: ADC0 A: bit 3 stuck at 0\n"},
        {{"0", "b", "stuck1", "11"}, 1, {11}, "data path fault: ADC0 B: bit 11 stuck at 1\n"},
        {{"1", "a", "invert", "0"}, 2, {0}, "data path fault: ADC1 A: bit 0 inverted\n"},
        {{"1", "b", "swap", "2", "9"}, 3, {2, 9}, "data path fault: ADC1 B: bits 2 and 9 swapped\n"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.status);
        std::vector<std::string> set = {"fault", "bit"};
        set.insert(set.end(), f.fault.begin(), f.fault.end());
        card.simctl(set);
        std::string status = card.simctl({"status"});
        EXPECT_NE(status.find(f.status), std::string::npos) << status;
        for (const char *mode : {"0xF", "0x6"}) {
            SCOPED_TRACE(mode);
            cli::result r = analyze({"pattern", capture_mode(card, mode, "f.tsv"), "--json"});
            EXPECT_EQ(r.status, 1);  // errors
            json j = json::parse(r.out);
            EXPECT_EQ(j["channels"][f.channel]["pattern"], std::string(mode) == "0xF" ? "ramp" : "pn9");
            for (int c = 0; c < 4; ++c) {
                const json &bits = j["channels"][c]["bit_errors"];
                for (int b = 0; b < 12; ++b) {
                    bool faulty = c == f.channel && std::find(f.bits.begin(), f.bits.end(), b) != f.bits.end();
                    if (faulty) {
                        EXPECT_GT(bits[b].get<int>(), 1000) << "channel " << c << " bit " << b;
                    } else {
                        EXPECT_EQ(bits[b], 0) << "channel " << c << " bit " << b;
                    }
                }
                if (f.bits.size() == 2 && c == f.channel) {
                    EXPECT_EQ(bits[f.bits[0]], bits[f.bits[1]]);
                }
            }
        }
        std::vector<std::string> clear = {"fault", "bit", f.fault[0], f.fault[1], "clear"};
        card.simctl(clear);
        EXPECT_EQ(card.simctl({"status"}).find("data path fault"), std::string::npos);
    }
    card.simctl({"fault", "bit", "0", "a", "invert", "7"});
    card.simctl({"reset"});
    EXPECT_EQ(card.simctl({"status"}).find("data path fault"), std::string::npos);
    cli::expect_output(card.run("tanager-simctl", {"fault", "bit", "0", "c", "stuck0", "1"}), "",
                       "usage: tanager-simctl fault bit <0|1> <a|b> stuck0|stuck1|invert <bit> | <0|1> <a|b> swap "
                       "<bit> <bit> | <0|1> <a|b> clear\n",
                       2);
    EXPECT_EQ(card.run("tanager-simctl", {"fault", "bit", "0", "a", "stuck1", "12"}).status, 2);
}

TEST(AnalyzePattern, EachDataPathFaultFoundAsItsBits)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (cli::has_simctl(t))
            data_path_faults(t);
    }
}

// PN23 (x^23 + x^18 + 1) from all ones, 12 bits a sample, most significant first.
std::vector<int> pn23_samples(size_t start_bit, size_t n)
{
    std::vector<uint8_t> s(23, 1);
    while (s.size() < start_bit + 12 * n)
        s.push_back(s[s.size() - 23] ^ s[s.size() - 18]);
    std::vector<int> out;
    for (size_t i = 0; i < n; ++i) {
        int w = 0;
        for (size_t b = 0; b < 12; ++b)
            w = w << 1 | s[start_bit + 12 * i + b];
        out.push_back(w >= 2048 ? w - 4096 : w);
    }
    return out;
}

// One wrong bit in PN23 does not misalign it; a user pattern and a channel
// subset; bad words are bad input.
TEST(AnalyzePattern, SyntheticPn23UserPatternAndBadInput)
{
    cli::temp_dir dir;
    constexpr size_t START = 123457;
    std::vector<int> pn = pn23_samples(START, 1024), bad = pn, inverted;
    bad[0] ^= 1 << 6;  // the very first sample: no window of it may mislead
    for (int v : pn)
        inverted.push_back(((v & 0xFFF) ^ 0xFFF) >= 2048 ? ((v & 0xFFF) ^ 0xFFF) - 4096 : ((v & 0xFFF) ^ 0xFFF));
    std::vector<int> user;
    for (size_t i = 0; i < 1024; ++i)
        user.push_back(std::vector<int>{-1366, 1365, 7, -8}[(i + 2) % 4]);
    std::string file = dir.file("p.tsv");
    cli::write_file(file, analyze_test::capture_text({pn, bad, inverted, user}));

    cli::result r = analyze({"pattern", file, "--json", "--expect", "pn23", "--channel", "ADC0 A", "ADC0 B", "ADC1 A"});
    EXPECT_EQ(r.status, 1);  // ADC0 B's wrong bit
    json j = json::parse(r.out);
    ASSERT_EQ(j["channels"].size(), 3u);
    EXPECT_EQ(j["channels"][0]["start"], START);
    EXPECT_EQ(j["channels"][0]["errors"], 0);
    const json &b = j["channels"][1];
    EXPECT_EQ(b["start"], START);
    EXPECT_EQ(b["errors"], 1);
    EXPECT_EQ(b["first_error"], json({{"row", 0}, {"expected", pn[0]}, {"got", bad[0]}}));
    std::vector<int> bits(12, 0);
    bits[6] = 1;
    EXPECT_EQ(b["bit_errors"], json(bits));
    EXPECT_EQ(j["channels"][2]["inverted"], true);
    EXPECT_EQ(j["channels"][2]["errors"], 0);

    json u = analyze_json({"pattern", file, "--json", "--expect", "user:-1366,1365,7,-8", "--channel", "ADC1 B"});
    EXPECT_EQ(u["channels"][0]["name"], "ADC1 B");
    EXPECT_EQ(u["channels"][0]["pattern"], "user");
    EXPECT_EQ(u["channels"][0]["start"], 2);
    EXPECT_EQ(u["channels"][0]["errors"], 0);

    cli::expect_output(analyze({"pattern", file, "--expect", "sine"}), "",
                       "tanager-analyze: sine: not a pattern: ramp, pn9, pn23, checkerboard, toggle, midscale, "
                       "posfs, negfs or user:V1,V2,... (-2048 to 2047)\n",
                       2);
    cli::expect_output(analyze({"pattern", file, "--channel", "ADC2 A"}), "",
                       "tanager-analyze: ADC2 A: not a channel: ADC0 A, ADC0 B, ADC1 A or ADC1 B\n", 2);
}

}  // namespace
