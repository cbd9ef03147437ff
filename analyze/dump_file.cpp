/*
 * Parses dump text into a register_snapshot against the tool's own register tables. read_dump
 * looks for block headers and matches the device name in DUMP_BLOCKS; read_block then consumes the
 * base line (FPGA only), the column line and exactly the rows that dumped_rows expects, after
 * which control returns to the header search. Both share one line_reader, so the line count runs
 * on across blocks and errors name the line last read. The table drives the parse: row count,
 * order, address and description must all agree with it.
 */
#include "dump_file.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "fpga_window.h"
#include "input_error.h"
#include "tool_texts.h"

namespace {

constexpr dump_block_def chip_block(dump_block id, const chip_dump_block &c)
{
    return {id, c.name, c.key, c.table, false, 0};
}

constexpr dump_block_def fpga_block(dump_block id, const fpga_dump_block &f)
{
    return {id, f.name, f.key, f.table, true, f.base};
}

}  // namespace

// The tool's blocks, as its dumps name them.
constexpr dump_block_def DUMP_BLOCKS[BLK_COUNT] = {
    chip_block(BLK_LMK,   CHIP_DUMP_BLOCKS[CHIP_LMK]),
    chip_block(BLK_HMC,   CHIP_DUMP_BLOCKS[CHIP_HMC]),
    chip_block(BLK_ADC0,  CHIP_DUMP_BLOCKS[CHIP_ADC0]),
    chip_block(BLK_ADC1,  CHIP_DUMP_BLOCKS[CHIP_ADC1]),
    fpga_block(BLK_GPIO,  FPGA_DUMP_BLOCKS[0]),
    fpga_block(BLK_JESD0, FPGA_DUMP_BLOCKS[1]),
    fpga_block(BLK_JESD1, FPGA_DUMP_BLOCKS[2]),
};

namespace {

bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

// The rows a dump of this block prints, in order.
std::vector<const reg_desc *> dumped_rows(const dump_block_def &b)
{
    std::vector<const reg_desc *> rows;
    // The table ends at a row with a null description. Chip dumps hold only rows flagged REG_RD,
    // so changing a flag alters what counts as a complete dump.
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
    // A value beyond 32 bits fails through ec, and leftover characters fail through p: 0x12G stops
    // at G.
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
        // The base is matched as text, so its hexadecimal digits must be upper case without
        // leading zeros: a base of 0x1a0 is expected as 0x1A0.
        std::snprintf(want, sizeof want, "%s0x%X%s", DUMP_BASE_PREFIX, b.base, DUMP_BASE_SUFFIX);
        if (!rd.next(line))
            rd.fail("truncated: the dump of " + std::string(b.name) + " ends after its header");
        if (line != want)
            rd.fail(std::string("expected \"") + want + "\"");
    }
    const char *columns = b.fpga ? FPGA_DUMP_COLUMNS : CHIP_DUMP_COLUMNS;
    if (!rd.next(line))
        rd.fail("truncated: the dump of " + std::string(b.name) + " ends after its header");
    if (line != columns)
        rd.fail("expected the column line of a " + std::string(b.fpga ? "FPGA" : "chip") + " dump");
    std::vector<const reg_desc *> rows = dumped_rows(b);
    for (size_t i = 0; i < rows.size(); ++i) {
        const reg_desc *r = rows[i];
        // A blank line or the next block's header in place of a row means the dump stopped early;
        // i is then the number of rows already accepted.
        if (!rd.next(line) || line.empty() || starts(line, DUMP_HEAD_PREFIX)) {
            rd.fail("truncated: the dump of " + std::string(b.name) + " ends after " + std::to_string(i) + " of " +
                    std::to_string(rows.size()) + " registers");
        }
        size_t t1 = line.find('\t');
        // A missing first tab carries npos into t2, so the single test below covers both tabs.
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            rd.fail("not a register row (address, data and name separated by tabs)");
        std::string a = line.substr(0, t1);
        // One space between a chip dump's address and its tab is tolerated; FPGA rows get no such
        // allowance.
        if (!b.fpga && !a.empty() && a.back() == ' ')
            a.pop_back();
        uint32_t addr = 0, value = 0;
        if (!parse_hex(a, addr))
            rd.fail("column 1 (Addr): \"" + a + "\" is not a hexadecimal number");
        if (!parse_hex(line.substr(t1 + 1, t2 - t1 - 1), value))
            rd.fail("column 2 (Data): \"" + line.substr(t1 + 1, t2 - t1 - 1) + "\" is not a hexadecimal number");
        // The description runs to the end of the line, so trailing text fails as well.
        if (addr != r->addr || line.compare(t2 + 1, std::string::npos, r->desc) != 0) {
            char want[64];
            std::snprintf(want, sizeof want, "0x%X", r->addr);
            rd.fail("expected register " + std::string(want) + " \"" + r->desc + "\" of " + b.name);
        }
        out.value[addr] = value;
        out.row[addr] = dumped_row{rd.lineno, line};
    }
}

}  // namespace

void read_dump(std::istream &in, const std::string &name, register_snapshot &snap)
{
    line_reader rd{in, name};
    std::string line;
    int blocks = 0;
    while (rd.next(line)) {
        if (starts(line, DUMP_HEAD_PREFIX)) {
            // For a line shorter than the suffix this subtraction wraps around; the size test
            // below comes first, so end is not used then.
            size_t end = line.size() - std::strlen(DUMP_HEAD_SUFFIX);
            const dump_block_def *def = nullptr;
            if (line.size() > std::strlen(DUMP_HEAD_PREFIX) + std::strlen(DUMP_HEAD_SUFFIX) &&
                line.compare(end, std::string::npos, DUMP_HEAD_SUFFIX) == 0) {
                std::string dev = line.substr(std::strlen(DUMP_HEAD_PREFIX), end - std::strlen(DUMP_HEAD_PREFIX));
                for (const dump_block_def &b : DUMP_BLOCKS)
                    if (dev == b.name)
                        def = &b;
            }
            if (!def)
                rd.fail("unknown dump format: \"" + line + "\"");
            // Filled apart from snap, so a block that fails midway leaves the stored one
            // untouched; blocks completed earlier in the text stay.
            dumped_regs regs;
            regs.present = true;
            regs.file = name;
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
        // the dd command's device line, tanager-pci's discovery of the carrier
        if (!tool_text::is_passing_line(line))
            rd.fail("unknown dump format: not a line of a tanager dump");
    }
    // Text made up only of passing lines gets here without a block.
    if (blocks == 0)
        throw input_error(name, rd.lineno == 0 ? 1 : rd.lineno,
                          rd.lineno == 0 ? "empty file" : "unknown dump format: no register dump in it");
}

reg_span span_of(const std::map<uint32_t, uint32_t> &regs)
{
    // The lambda captures nothing and gets the map back through the untyped pointer, so that
    // pointer must be to exactly this map type.
    return reg_span{&regs, [](const void *file, uint32_t addr) -> uint32_t {
                        const auto &m  = *static_cast<const std::map<uint32_t, uint32_t> *>(file);
                        auto        it = m.find(addr);
                        return it == m.end() ? 0 : it->second;
                    }};
}
