#include "init_verdict.h"

#include "input_error.h"

namespace {

constexpr const char *BOARD_PREFIX = "Initializing the board with ";
constexpr const char *ON_BOARD     = "on-board ADC sampling clock";
constexpr const char *EXTERNAL     = "external direct ADC sampling clock";

struct check_line {
    const char *name;
    const char *prefix;
    const char *good;      // the verdict that passes
    const char *bad;       // the verdict of 50 failed tries
    const char *good_word, *bad_word;
    bool        on_board_only;
};

constexpr check_line CHECKS[] = {
    {"LMK04828", "Checking if the LMK04828 is locked ... ", "locked.", "not locked after 50 ms!!!", "locked",
     "not locked", true},
    {"HMC835", "Checking if HMC is locked ... ", "locked.", "not locked after 50 ms!!!", "locked", "not locked",
     true},
    {"JESD204 core 0", "Checking JESD204 core 0 links ... ", "linked.", "link not established after 50ms!!!",
     "linked", "not linked", false},
    {"JESD204 core 1", "Checking JESD204 core 1 links ... ", "linked.", "link not established after 50ms!!!",
     "linked", "not linked", false},
};
constexpr int N_CHECKS = sizeof CHECKS / sizeof CHECKS[0];

bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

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
        if (starts(line, BOARD_PREFIX)) {
            std::string mode = line.substr(std::char_traits<char>::length(BOARD_PREFIX));
            if (mode != ON_BOARD && mode != EXTERNAL)
                throw input_error(name, lineno, "unknown sampling clock \"" + mode + "\"");
            seen = true;
            v.external = mode == EXTERNAL;
            v.board_line = lineno;
            for (int i = 0; i < N_CHECKS; ++i) {
                found[i].clear();
                found_line[i] = 0;
                found_text[i].clear();
            }
            continue;
        }
        for (int i = 0; i < N_CHECKS; ++i)
            if (seen && starts(line, CHECKS[i].prefix)) {
                std::string verdict = line.substr(std::char_traits<char>::length(CHECKS[i].prefix));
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
                          lineno == 0 ? "empty file" : "no bring-up in it (no \"Initializing the board with\" line)");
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
