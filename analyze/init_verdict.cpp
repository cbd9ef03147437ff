/*
 * Reads the printed output of a bring-up line by line and judges it. A board line starts a
 * bring-up and clears what was found before, so the last one in the text decides. The lines after
 * it are matched against the prefixes in CHECKS, and at the end the findings become results in
 * table order. Checks that need the on-board clock are skipped for an external one, and all the
 * others must pass. Text without a board line throws input_error.
 */
#include "init_verdict.h"

#include "input_error.h"
#include "tool_texts.h"

namespace {

using namespace tool_text;

struct check_line {
    const char      *name;
    std::string_view prefix;
    std::string_view good;  // the verdict that passes
    std::string_view bad;   // the verdict of 50 failed tries
    const char      *good_word, *bad_word;
    bool             on_board_only;
};

constexpr check_line CHECKS[] = {
    {"LMK04828", CHECK_LMK04828, LOCKED, NOT_LOCKED, "locked", "not locked", true},
    {"HMC835", CHECK_HMC835, LOCKED, NOT_LOCKED, "locked", "not locked", true},
    {"JESD204 core 0", CHECK_LINKS[0], LINKED, NOT_LINKED, "linked", "not linked", false},
    {"JESD204 core 1", CHECK_LINKS[1], LINKED, NOT_LINKED, "linked", "not linked", false},
};
constexpr int N_CHECKS = sizeof CHECKS / sizeof CHECKS[0];

// The bring-up's first line as a message names it: without its closing space.
constexpr std::string_view BOARD_LINE = INIT_BOARD.substr(0, INIT_BOARD.size() - 1);

}  // namespace

init_verdict read_init_output(std::istream &in, const std::string &name)
{
    init_verdict v{};
    bool seen = false;
    std::string found[N_CHECKS];
    int found_line[N_CHECKS] = {};
    std::string found_text[N_CHECKS];
    v.file = name;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.starts_with(INIT_BOARD)) {
            std::string mode = line.substr(INIT_BOARD.size());
            if (mode != INIT_ON_BOARD && mode != INIT_EXTERNAL)
                throw input_error(name, lineno, "unknown sampling clock \"" + mode + "\"");
            seen = true;
            v.external = mode == INIT_EXTERNAL;
            v.board_line = lineno;
            for (int i = 0; i < N_CHECKS; ++i) {
                found[i].clear();
                found_line[i] = 0;
                found_text[i].clear();
            }
            continue;
        }
        // A match counts only after a board line. If a check appears twice in one bring-up, the
        // later line replaces the earlier.
        for (int i = 0; i < N_CHECKS; ++i)
            if (seen && line.starts_with(CHECKS[i].prefix)) {
                std::string verdict = line.substr(CHECKS[i].prefix.size());
                // The rest of the line must equal a verdict exactly. Other text is kept as found,
                // so that the summary shows it.
                found[i] = verdict == CHECKS[i].good ? CHECKS[i].good_word
                           : verdict == CHECKS[i].bad ? CHECKS[i].bad_word
                           : verdict.empty()          ? "no verdict"
                                                      : verdict;
                found_line[i] = lineno;
                found_text[i] = line;
            }
    }
    if (!seen)
        throw input_error(name, lineno == 0 ? 1 : lineno,
                          lineno == 0 ? "empty file"
                                      : "no bring-up in it (no \"" + std::string(BOARD_LINE) + "\" line)");
    v.passed = true;
    std::string parts;
    for (int i = 0; i < N_CHECKS; ++i) {
        if (CHECKS[i].on_board_only && v.external)
            continue;  // external clock: neither the LMK04828 lock nor the HMC835 pair is tested
        init_check c{CHECKS[i].name, found[i].empty() ? "missing" : found[i], found[i] == CHECKS[i].good_word,
                     found_line[i], found_text[i]};
        v.passed = v.passed && c.ok;
        parts += (parts.empty() ? "" : ", ") + c.name + " " + c.result;
        v.checks.push_back(c);
    }
    v.summary = std::string("bring-up ") + (v.passed ? "passed" : "FAILED") + " (" +
                (v.external ? "external" : "on-board") + " sampling clock): " + parts;
    return v;
}
