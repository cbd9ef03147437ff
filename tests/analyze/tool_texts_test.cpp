// The texts the host programs recognise in the tool's output, against what
// the tool prints on a simulated card: each text of analyze/tool_texts.h
// must be in the output of the command that prints it, byte for byte, on
// the line the readers look for it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "fpga_window.h"
#include "tool_texts.h"

namespace {

namespace tt = tool_text;

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// Whether a line of the text is the given line, or (prefix) starts with it.
bool has_line(const std::string &text, const std::string &line, bool prefix)
{
    for (const std::string &l : lines_of(text))
        if (prefix ? l.starts_with(line) : l == line)
            return true;
    return false;
}

struct text_case {
    const char              *what;
    std::vector<std::vector<std::string>> simctl;  // the card's set-up
    std::vector<std::vector<std::string>> before;  // tool commands run first
    std::vector<std::string> command;               // the command whose output is read
    std::string              line;                  // the line expected, or its start
    bool                     prefix;
    bool                     on_stderr;
};

TEST(ToolTexts, EachTextIsWhatTheToolPrints)
{
    const std::string on_board  = std::string(tt::INIT_BOARD) + std::string(tt::INIT_ON_BOARD);
    const std::string external  = std::string(tt::INIT_BOARD) + std::string(tt::INIT_EXTERNAL);
    auto check = [](std::string_view head, std::string_view verdict) {
        return std::string(head) + std::string(verdict);
    };
    const std::vector<std::vector<std::string>> ext = {{"bench", "ext-clk", "1"}};
    const text_case cases[] = {
        {"bring-up, on-board clock", {}, {}, {"i", "b0"}, on_board, false, false},
        {"bring-up, external clock", ext, {}, {"i", "b1"}, external, false, false},
        {"LMK04828 locked", {}, {}, {"i", "b0"}, check(tt::CHECK_LMK04828, tt::LOCKED), false, false},
        {"HMC835 locked", {}, {}, {"i", "b0"}, check(tt::CHECK_HMC835, tt::LOCKED), false, false},
        {"core 0 linked", {}, {}, {"i", "b0"}, check(tt::CHECK_LINKS[0], tt::LINKED), false, false},
        {"core 1 linked", ext, {}, {"i", "b1"}, check(tt::CHECK_LINKS[1], tt::LINKED), false, false},
        {"LMK04828 not locked", {{"scenario", "pll-never-lock", "pll2"}}, {}, {"i", "b0"},
         check(tt::CHECK_LMK04828, tt::NOT_LOCKED), false, false},
        {"HMC835 not locked", {{"scenario", "pll-never-lock", "hmc"}}, {}, {"i", "b0"},
         check(tt::CHECK_HMC835, tt::NOT_LOCKED), false, false},
        {"core 0 not linked", {{"scenario", "link-never", "0"}}, {}, {"i", "b0"},
         check(tt::CHECK_LINKS[0], tt::NOT_LINKED), false, false},
        {"FIFOs not full", {}, {}, {"c"}, std::string(tt::FIFO_NOT_FULL), true, false},
        {"FIFOs read", {}, {{"i", "b0"}}, {"c", "/dev/null"}, std::string(tt::FIFO_READ), false, false},
        {"recording", {}, {{"i", "b0"}}, {"c", "/dev/null"}, std::string(tt::RECORDING) + "/dev/null'", false,
         false},
        {"capture header", {}, {{"i", "b0"}}, {"c", "/dev/stdout"}, std::string(tt::CAPTURE_HEAD), false, false},
        {"device line", {}, {}, {"dd", "a0"}, std::string(tt::FOUND_DEVICE) + "a0", false, false},
        {"usage", {}, {}, {}, std::string(tt::USAGE_VERSION), true, true},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.what);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        for (const auto &args : c.simctl)
            card.simctl(args);
        for (const auto &args : c.before)
            card.ok(args);
        cli::result r = card.sim(c.command);
        const std::string &out = c.on_stderr ? r.err : r.out;
        EXPECT_TRUE(has_line(out, c.line, c.prefix)) << "no line " << (c.prefix ? "starting " : "") << "\""
                                                     << c.line << "\" in:\n" << out.substr(0, 2000);
    }
}

// What the carrier programs print before a dump (tanager-pci its discovery
// of the carrier, dd its device line) is passed over by the readers, and
// tanager-pci's lines are its discovery lines.
TEST(ToolTexts, TheLinesBeforeADumpArePassedOver)
{
    const cli::target &t = cli::native();
    for (const char *program : {"tanager-sim", "tanager-pci"}) {
        if (!cli::runnable(t, program))
            continue;
        SCOPED_TRACE(program);
        cli::card card{t};
        card.simctl({"reset", "--bench", "--force"});
        std::vector<std::string> lines = lines_of(card.ok({"dd", "a0"}, program));
        size_t head = 0;
        while (head < lines.size() && !lines[head].starts_with(DUMP_HEAD_PREFIX))
            ++head;
        ASSERT_LT(head, lines.size()) << "no dump";
        ASSERT_GE(head, 1u);
        EXPECT_EQ(lines[head - 1], std::string(tool_text::FOUND_DEVICE) + "a0");
        for (size_t i = 0; i < head; ++i) {
            EXPECT_TRUE(tool_text::is_passing_line(lines[i])) << lines[i];
            // tanager-sim has no carrier to find
            EXPECT_EQ(tool_text::is_discovery_line(lines[i]), i + 1 < head) << lines[i];
        }
        if (std::string(program) == "tanager-pci") {
            EXPECT_GE(head, 2u) << "tanager-pci's discovery of the carrier";
        }
    }
}

}  // namespace
