#include "dump_file.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "input_error.h"

constexpr dump_block_def DUMP_BLOCKS[BLK_COUNT] = {
    {BLK_LMK,   "LMK04828",              "l",  lmk04828_regs,       false, 0},
    {BLK_HMC,   "HMC835",                "h",  hmc835_regs,         false, 0},
    {BLK_ADC0,  "AD9234 0",              "a0", ad9234_regs,         false, 0},
    {BLK_ADC1,  "AD9234 1",              "a1", ad9234_regs,         false, 0},
    {BLK_GPIO,  "ZT GPIO Core",          "g",  gpio_regs,           true,  0x5000},
    {BLK_JESD0, "Xilinx JESD204 Core 0", "j0", xilinx_jesd204_regs, true,  0x6000},
    {BLK_JESD1, "Xilinx JESD204 Core 1", "j1", xilinx_jesd204_regs, true,  0x7000},
};

namespace {

constexpr const char *HEAD_PREFIX = "//---- Dumping ";
constexpr const char *HEAD_SUFFIX = " Registers ---------";
constexpr const char *CHIP_COLUMNS = "Addr\t  \tData      \tName";
constexpr const char *FPGA_COLUMNS = "Addr      \tData      \tName";

bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

// Lines the tool prints around its dumps: the dd command's device line and
// tanager-pci's discovery of the carrier.
bool tool_line(const std::string &s)
{
    return s.empty() || starts(s, "found device name = ") || starts(s, "tanager: ") || s == "found Zantrel board";
}

// The rows a dump of this block prints, in order.
std::vector<const reg_desc *> dumped_rows(const dump_block_def &b)
{
    std::vector<const reg_desc *> rows;
    for (const reg_desc *r = b.table; r->desc; ++r)
        if (b.fpga || (r->flags & REG_RD))
            rows.push_back(r);
    return rows;
}

// "0x" and hexadecimal digits, the whole text.
bool parse_hex(const std::string &s, uint32_t &v)
{
    if (s.size() < 3 || s[0] != '0' || s[1] != 'x')
        return false;
    auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    return ec == std::errc() && p == s.data() + s.size();
}

struct line_reader {
    std::istream &in;
    const std::string &name;
    int lineno = 0;
    bool next(std::string &line)
    {
        if (!std::getline(in, line))
            return false;
        ++lineno;
        return true;
    }
    [[noreturn]] void fail(const std::string &what) const { throw input_error(name, lineno, what); }
};

void read_block(line_reader &rd, const dump_block_def &b, dumped_regs &out)
{
    std::string line;
    if (b.fpga) {
        char want[64];
        std::snprintf(want, sizeof want, "//---- Base Address = 0x%X ---------", b.base);
        if (!rd.next(line))
            rd.fail("truncated: the dump of " + std::string(b.name) + " ends after its header");
        if (line != want)
            rd.fail(std::string("expected \"") + want + "\"");
    }
    const char *columns = b.fpga ? FPGA_COLUMNS : CHIP_COLUMNS;
    if (!rd.next(line))
        rd.fail("truncated: the dump of " + std::string(b.name) + " ends after its header");
    if (line != columns)
        rd.fail("expected the column line of a " + std::string(b.fpga ? "FPGA" : "chip") + " dump");
    std::vector<const reg_desc *> rows = dumped_rows(b);
    for (size_t i = 0; i < rows.size(); ++i) {
        const reg_desc *r = rows[i];
        if (!rd.next(line) || line.empty() || starts(line, HEAD_PREFIX)) {
            rd.fail("truncated: the dump of " + std::string(b.name) + " ends after " + std::to_string(i) + " of " +
                    std::to_string(rows.size()) + " registers");
        }
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            rd.fail("not a register row (address, data and name separated by tabs)");
        std::string a = line.substr(0, t1);
        if (!b.fpga && !a.empty() && a.back() == ' ')
            a.pop_back();
        uint32_t addr = 0, value = 0;
        if (!parse_hex(a, addr))
            rd.fail("column 1 (Addr): \"" + a + "\" is not a hexadecimal number");
        if (!parse_hex(line.substr(t1 + 1, t2 - t1 - 1), value))
            rd.fail("column 2 (Data): \"" + line.substr(t1 + 1, t2 - t1 - 1) + "\" is not a hexadecimal number");
        if (addr != r->addr || line.compare(t2 + 1, std::string::npos, r->desc) != 0) {
            char want[64];
            std::snprintf(want, sizeof want, "0x%X", r->addr);
            rd.fail("expected register " + std::string(want) + " \"" + r->desc + "\" of " + b.name);
        }
        out.value[addr] = value;
    }
}

}  // namespace

void read_dump(std::istream &in, const std::string &name, register_snapshot &snap)
{
    line_reader rd{in, name};
    std::string line;
    int blocks = 0;
    while (rd.next(line)) {
        if (starts(line, HEAD_PREFIX)) {
            size_t end = line.size() - std::strlen(HEAD_SUFFIX);
            const dump_block_def *def = nullptr;
            if (line.size() > std::strlen(HEAD_PREFIX) + std::strlen(HEAD_SUFFIX) &&
                line.compare(end, std::string::npos, HEAD_SUFFIX) == 0) {
                std::string dev = line.substr(std::strlen(HEAD_PREFIX), end - std::strlen(HEAD_PREFIX));
                for (const dump_block_def &b : DUMP_BLOCKS)
                    if (dev == b.name)
                        def = &b;
            }
            if (!def)
                rd.fail("unknown dump format: \"" + line + "\"");
            dumped_regs regs;
            regs.present = true;
            regs.where = name + ":" + std::to_string(rd.lineno);
            read_block(rd, *def, regs);
            // a block dumped again: the later is kept (d g and d all both
            // hold the GPIO core), and said when the values differ
            const dumped_regs &was = snap.blk[def->id];
            if (was.present && was.value != regs.value)
                std::fprintf(stderr, "tanager-analyze: %s dumps %s again, with other values than %s: %s is used\n",
                             regs.where.c_str(), def->name, was.where.c_str(), regs.where.c_str());
            snap.blk[def->id] = regs;
            ++blocks;
            continue;
        }
        if (!tool_line(line))
            rd.fail("unknown dump format: not a line of a tanager dump");
    }
    if (blocks == 0)
        throw input_error(name, rd.lineno == 0 ? 1 : rd.lineno,
                          rd.lineno == 0 ? "empty file" : "unknown dump format: no register dump in it");
}
