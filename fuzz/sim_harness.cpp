// tanager-sim under the fuzzer: the input (standard input, or the file named
// by the second argument) is the command line (fuzz/words.h), and the real
// tanager-sim runs it on a card restored before each run from a template, so
// that every run starts from the same card and no run sees another's.
//
//   tanager-sim-fuzz CARD_TEMPLATE [INPUT]
//
// The card's state lives in $TANAGER_FUZZ_STATE (an absolute name outside the
// working folder, which no fuzzed word can reach), the program runs in the
// working folder, and whatever a command created there is removed at exit.
// The template sets the card's clock (the virtual one), so runs make no real
// sleeps.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "words.h"

int tanager_sim_main(int argc, char **argv);  // tanager-sim's main, renamed in this build

namespace {

constexpr size_t INPUT_CAP = 4096;
constexpr size_t CARD_CAP  = 1u << 20;

char input[INPUT_CAP + 1];
char card_image[CARD_CAP];

size_t read_all(int f, char *buf, size_t cap)
{
    size_t got = 0;
    while (got < cap) {
        ssize_t n = read(f, buf + got, cap - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

[[noreturn]] void fail(const char *what, const char *name)
{
    std::fprintf(stderr, "tanager-sim-fuzz: %s %s\n", what, name);
    std::exit(2);
}

void restore_card(const char *tmpl, const char *state)
{
    int t = open(tmpl, O_RDONLY | O_CLOEXEC);
    if (t < 0)
        fail("cannot open", tmpl);
    size_t n = read_all(t, card_image, sizeof card_image);
    close(t);
    int s = open(state, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (s < 0 || write(s, card_image, n) != static_cast<ssize_t>(n))
        fail("cannot write", state);
    close(s);
}

// Removes what the run created in the working folder.
void clean_folder()
{
    DIR *d = opendir(".");
    if (d == nullptr)
        return;
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlink(e->d_name);
    closedir(d);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *state = std::getenv("TANAGER_FUZZ_STATE");
    if (argc < 2 || argc > 3 || state == nullptr || state[0] != '/') {
        std::fprintf(stderr, "usage: TANAGER_FUZZ_STATE=/abs/card tanager-sim-fuzz CARD_TEMPLATE [INPUT]\n");
        return 2;
    }
    int in = 0;
    if (argc == 3 && (in = open(argv[2], O_RDONLY | O_CLOEXEC)) < 0)
        fail("cannot open", argv[2]);
    size_t len = read_all(in, input, INPUT_CAP);

    restore_card(argv[1], state);
    setenv("TANAGER_SIM_STATE", state, 1);
    std::atexit(clean_folder);

    char *words[FUZZ_MAX_WORDS + 2];
    int n = fuzz_words(input, len, "tanager-sim", words);
    return tanager_sim_main(n, words);
}
