// The fuzzer's input as tanager-sim's command line: the words are the
// input's lines (a final line end is optional; an empty line is an empty
// word), at most FUZZ_MAX_WORDS of them, the rest ignored. A '/' in a word
// becomes '_', so that a file a command creates (c FILE) lands in the
// folder the program runs in and nowhere else. Shared by the fuzzing
// harness and the test that replays the kept cases.
#pragma once

#include <cstddef>

constexpr int FUZZ_MAX_WORDS = 16;

// Splits data (len bytes, changed in place, data[len] must be writable)
// into argv[1..]; argv[0] is program. Returns argc.
inline int fuzz_words(char *data, size_t len, const char *program, char *argv[FUZZ_MAX_WORDS + 2])
{
    int argc = 0;
    argv[argc++] = const_cast<char *>(program);
    data[len] = '\0';
    if (len > 0 && data[len - 1] == '\n')
        data[--len] = '\0';
    char *word = data;
    for (size_t i = 0; len > 0 && i <= len && argc <= FUZZ_MAX_WORDS; ++i) {
        if (data[i] == '/')
            data[i] = '_';
        if (i == len || data[i] == '\n') {
            data[i] = '\0';
            argv[argc++] = word;
            word = data + i + 1;
        }
    }
    argv[argc] = nullptr;
    return argc;
}
