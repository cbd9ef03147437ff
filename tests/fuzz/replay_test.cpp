// The fuzzer's kept cases (fuzz/cases: the seeds, a minimized corpus, and
// every input that once crashed or hung tanager-sim) replayed through the
// plain tanager-sim, each on a fresh card on the virtual clock, with the
// harness's reading of the input as a command line (fuzz/words.h): every one
// ends with status 0 or 1, never with a signal or a sanitizer's report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "files.h"
#include "words.h"

namespace {

std::vector<std::string> words_of(const std::string &input)
{
    std::vector<char> data(input.begin(), input.end());
    data.push_back('\0');
    char *argv[FUZZ_MAX_WORDS + 2];
    int argc = fuzz_words(data.data(), input.size(), "tanager-sim", argv);
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string shown(const std::vector<std::string> &words)
{
    std::string s;
    for (const std::string &w : words)
        s += " '" + w + "'";
    return s;
}

TEST(FuzzCases, WordsAreTheInputsLines)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(words_of(""), v{});
    EXPECT_EQ(words_of("\n"), v{});
    EXPECT_EQ(words_of("i\nb0\n"), (v{"i", "b0"}));
    EXPECT_EQ(words_of("i\nb0"), (v{"i", "b0"}));
    EXPECT_EQ(words_of("r\n\n"), (v{"r", ""}));
    EXPECT_EQ(words_of("c\n/tmp/../x"), (v{"c", "_tmp_.._x"}));
    std::string many;
    for (int i = 0; i < FUZZ_MAX_WORDS + 5; ++i)
        many += "w\n";
    EXPECT_EQ(words_of(many).size(), static_cast<size_t>(FUZZ_MAX_WORDS));
}

TEST(FuzzCases, EveryKeptCaseEndsWithStatusZeroOrOne)
{
    const std::string bin = cli::native().bin_dir;
    std::vector<std::filesystem::path> cases;
    for (const auto &e : std::filesystem::directory_iterator(std::string(TANAGER_SOURCE_DIR) + "/fuzz/cases"))
        cases.push_back(e.path());
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty());

    cli::temp_dir dir;
    const std::string tmpl = dir.file("template.card");
    cli::options setup;
    setup.env = {{"TANAGER_SIM_STATE", tmpl}};
    ASSERT_EQ(cli::run_host({bin + "/tanager-simctl", "reset"}, setup).status, 0);
    ASSERT_EQ(cli::run_host({bin + "/tanager-simctl", "bench", "clock", "virtual"}, setup).status, 0);
    const std::string card = cli::read_file(tmpl);
    const char *asan = std::getenv("ASAN_OPTIONS");

    for (const auto &path : cases) {
        std::vector<std::string> words = words_of(cli::read_file(path.string()));
        SCOPED_TRACE(path.filename().string() + ":" + shown(words));
        cli::temp_dir run_dir;
        cli::write_file(run_dir.file("card"), card);
        std::filesystem::create_directory(run_dir.file("files"));
        cli::options o;
        o.env = {{"TANAGER_SIM_STATE", run_dir.file("card")},
                 {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":exitcode=86"},
                 {"UBSAN_OPTIONS", "print_stacktrace=1:exitcode=86"}};
        o.cwd = run_dir.file("files");
        std::vector<std::string> argv = {bin + "/tanager-sim"};
        argv.insert(argv.end(), words.begin(), words.end());
        cli::result r = cli::run_host(argv, o);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    }
}

}  // namespace
