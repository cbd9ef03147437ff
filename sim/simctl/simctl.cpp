// tanager-simctl: the simulated card's control program.
//
//   tanager-simctl [--state FILE] <command words> [args]
//   tanager-simctl --help | --version
//   tanager-simctl <command words> --help
//
// Commands are the rows of one table (simctl/commands.cpp); the longest name
// in it that the words begin with is the command. It
// runs with the card locked (unlock excepted). Exit status: the command's (0 done), 1 when the
// card cannot be attached, 2 for an unknown command or wrong arguments.

#include "simctl/simctl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char *PROGRAM = "tanager-simctl";

// Number of words in a command name.
int word_count(const char *name)
{
    int n = 0;
    for (const char *p = name; *p != '\0';) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        ++n;
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    return n;
}

// Whether argv[0..argc) begins with the words of name.
bool words_match(const char *name, int argc, char **argv)
{
    const char *p = name;
    for (int i = 0; *p != '\0'; ++i) {
        if (i >= argc)
            return false;
        size_t len = std::strcspn(p, " ");
        if (std::strlen(argv[i]) != len || std::strncmp(argv[i], p, len) != 0)
            return false;
        p += len;
        while (*p == ' ')
            ++p;
    }
    return true;
}

size_t first_word_len(const char *name)
{
    return std::strcspn(name, " ");
}

bool same_group(const simctl_command *a, const simctl_command *b)
{
    size_t la = first_word_len(a->name);
    return la == first_word_len(b->name) && std::strncmp(a->name, b->name, la) == 0;
}

void print_synopsis(FILE *out, const simctl_command *c)
{
    std::fprintf(out, "%s%s%s", c->name, *c->synopsis != '\0' ? " " : "", c->synopsis);
}

int synopsis_len(const simctl_command *c)
{
    size_t n = std::strlen(c->name);
    if (*c->synopsis != '\0')
        n += 1 + std::strlen(c->synopsis);
    return static_cast<int>(n);
}

// The command list, grouped by first word, a blank line between groups.
void print_commands(FILE *out, const simctl_command *only_group)
{
    constexpr int MAX_COLUMN = 36;
    int column = 0;
    for (int i = 0; i < CMD_COUNT; ++i) {
        int n = synopsis_len(&simctl_commands[i]);
        if (n <= MAX_COLUMN && n > column)
            column = n;
    }
    const simctl_command *prev = nullptr;
    for (int i = 0; i < CMD_COUNT; ++i) {
        const simctl_command *c = &simctl_commands[i];
        if (only_group != nullptr && !same_group(c, only_group))
            continue;
        if (prev != nullptr && !same_group(prev, c))
            std::fputc('\n', out);
        prev = c;
        std::fputs("  ", out);
        print_synopsis(out, c);
        int n = synopsis_len(c);
        if (n > column)
            std::fprintf(out, "\n  %*s", column, "");
        else
            std::fprintf(out, "%*s", column - n, "");
        std::fprintf(out, "  %s\n", c->help);
    }
}

void print_help(FILE *out)
{
    std::fprintf(out,
                 "usage: %s [--state FILE] <command> [args]\n"
                 "       %s <command> --help\n"
                 "       %s --help | --version\n"
                 "\n"
                 "Controls the simulated TANAGER card that tanager-sim attaches to, and\n"
                 "tanager-lb and tanager-drv through the driver stand-in (tanager-simrun).\n"
                 "The card lives in FILE, else in $TANAGER_SIM_STATE, else in\n"
                 "$XDG_RUNTIME_DIR/tanager-sim.card, else in /tmp/tanager-sim-<uid>.card.\n"
                 "\n"
                 "Commands:\n",
                 PROGRAM, PROGRAM, PROGRAM);
    print_commands(out, nullptr);
}

// The command that argv begins with: the longest matching name.
const simctl_command *match(int argc, char **argv, int *words)
{
    const simctl_command *best = nullptr;
    *words = 0;
    for (int i = 0; i < CMD_COUNT; ++i) {
        int n = word_count(simctl_commands[i].name);
        if (n > *words && words_match(simctl_commands[i].name, argc, argv)) {
            best   = &simctl_commands[i];
            *words = n;
        }
    }
    return best;
}

int unknown_command(int argc, char **argv)
{
    const simctl_command *group = nullptr;
    size_t first = std::strlen(argv[0]);
    for (int i = 0; i < CMD_COUNT && group == nullptr; ++i)
        if (first_word_len(simctl_commands[i].name) == first &&
            std::strncmp(simctl_commands[i].name, argv[0], first) == 0)
            group = &simctl_commands[i];
    std::fprintf(stderr, "%s: unknown command '", PROGRAM);
    for (int i = 0; i < argc && i < (group != nullptr ? 2 : 1); ++i)
        std::fprintf(stderr, "%s%s", i > 0 ? " " : "", argv[i]);
    if (group != nullptr) {
        std::fprintf(stderr, "'; the %.*s commands are:\n",
                     static_cast<int>(first_word_len(group->name)), group->name);
        print_commands(stderr, group);
    } else {
        std::fprintf(stderr, "'; see '%s --help'\n", PROGRAM);
    }
    return 2;
}

// ---- reset: here, because a card that cannot be attached is replaced by it -

struct reset_args {
    bool bench;  // bench inputs to their defaults too
    bool force;  // replace a file that is no card state at all
};

bool parse_reset(int argc, char **argv, reset_args *out)
{
    *out = reset_args{false, false};
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bench") == 0)
            out->bench = true;
        else if (std::strcmp(argv[i], "--force") == 0)
            out->force = true;
        else
            return false;
    }
    return true;
}


int run_reset(card_state &card, int argc, char **argv)
{
    reset_args args{};
    if (!parse_reset(argc, argv, &args))
        return simctl_usage(CMD_RESET);
    card_power_on(card, card_time_now(card.time), !args.bench);
    if (args.bench)
        card_time_set_mode(card.time, CARD_CLOCK_WALL);  // the bench's default time base
    return 0;
}

// A reset of a file that cannot be attached: a card of another build or
// byte order is replaced; a file that is no card state only with --force.
int replace_unusable(const char *state, int attach_rc, const char *why, int argc, char **argv)
{
    reset_args args{};
    if (!parse_reset(argc, argv, &args))
        return simctl_usage(CMD_RESET);
    if (attach_rc == CARD_ERR_IO || (attach_rc == CARD_ERR_FOREIGN && !args.force)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, why);
        return 1;
    }
    char err[4400];
    if (card_recreate(state, err, sizeof err) != 0) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, err);
        return 1;
    }
    char path[4096];
    if (state == nullptr)
        state = card_state_path(path, sizeof path);
    std::fprintf(stderr, "%s: card state '%s' replaced by a new card at power-on, bench at its "
                         "defaults\n",
                 PROGRAM, state);
    return 0;
}

// ---- unlock: here, because it runs without the card's lock --------------

// Waits up to a second for a running holder to let go; the lock as found then.
card_lock_view settled_lock(const card_state &card)
{
    card_lock_view v = card_lock_look(card);
    for (int i = 0; i < 50 && v.state == CARD_LOCK_RUNNING; ++i) {
        timespec t{0, 20000000};
        nanosleep(&t, nullptr);
        v = card_lock_look(card);
    }
    return v;
}

int run_unlock(card_state &card, int argc, char **argv)
{
    bool force = argc == 1 && std::strcmp(argv[0], "--force") == 0;
    if (argc > 1 || (argc == 1 && !force))
        return simctl_usage(CMD_UNLOCK);
    if (!force && settled_lock(card).state == CARD_LOCK_FREE) {
        std::fprintf(stderr, "%s: the card's lock is free\n", PROGRAM);
        return 0;
    }
    int            taken = 0;
    card_lock_view v     = card_lock_break(card, force, &taken);
    char           who[160];
    card_lock_describe(v, who, sizeof who);
    if (taken != 0) {
        std::fprintf(stderr, "%s: took the card's lock from %s; the card may be inconsistent (a reset "
                             "clears this)\n",
                     PROGRAM, who);
        return 0;
    }
    if (v.state == CARD_LOCK_FREE) {
        std::fprintf(stderr, "%s: the card's lock is free\n", PROGRAM);
        return 0;
    }
    std::fprintf(stderr, "%s: the card's lock is held by %s; 'unlock --force' takes it from a live "
                         "process\n",
                 PROGRAM, who);
    return 1;
}

}  // namespace

int simctl_usage(simctl_id id)
{
    std::fprintf(stderr, "usage: %s ", PROGRAM);
    print_synopsis(stderr, &simctl_commands[id]);
    std::fputc('\n', stderr);
    return 2;
}

int main(int argc, char **argv)
{
    const char *state = nullptr;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_help(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", PROGRAM, TANAGER_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--state") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            state = argv[++i];
        } else if (std::strncmp(argv[i], "--state=", 8) == 0 && argv[i][8] != '\0') {
            state = argv[i] + 8;
        } else {
            std::fprintf(stderr, "%s: bad option '%s'; see '%s --help'\n", PROGRAM, argv[i],
                         PROGRAM);
            return 2;
        }
    }
    if (i == argc) {
        print_help(stderr);
        return 2;
    }

    int words = 0;
    const simctl_command *cmd = match(argc - i, argv + i, &words);
    if (cmd == nullptr)
        return unknown_command(argc - i, argv + i);
    int    cargc = argc - i - words;
    char **cargv = argv + i + words;
    if (cargc > 0 && (std::strcmp(cargv[0], "--help") == 0 || std::strcmp(cargv[0], "-h") == 0)) {
        std::printf("usage: %s ", PROGRAM);
        print_synopsis(stdout, cmd);
        std::printf("\n%s\n", cmd->help);
        return 0;
    }

    card_file file{-1, nullptr, 0};
    char err[4400];
    if (int rc = card_attach(&file, state, err, sizeof err); rc != 0) {
        if (cmd->id != CMD_RESET) {
            std::fprintf(stderr, "%s: %s\n", PROGRAM, err);
            return 1;
        }
        return replace_unusable(state, rc, err, cargc, cargv);
    }
    bool locked = cmd->id != CMD_UNLOCK;
    if (locked)
        card_lock(&file);
    int status = cmd->run(*file.card, cargc, cargv);
    if (locked) {
        file.card->bench_sum = card_bench_sum(file.card->bench);  // the bench as this command left it
        card_unlock(&file);
    }
    card_detach(&file);
    std::fflush(stdout);
    return status;
}

int simctl_run_reset(card_state &card, int argc, char **argv) { return run_reset(card, argc, argv); }
int simctl_run_unlock(card_state &card, int argc, char **argv) { return run_unlock(card, argc, argv); }
