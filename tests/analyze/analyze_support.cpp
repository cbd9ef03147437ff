#include "analyze_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace analyze_test {

namespace {
// In a sanitizer build, the leaks of the plotting and font libraries are
// suppressed for every program the tests start; the suppressions stay quiet
// so that standard error can be compared byte for byte.
const bool lsan_options_set =
    setenv("LSAN_OPTIONS", "suppressions=" TANAGER_LSAN_SUPPRESSIONS ":print_suppressions=0", 1) == 0;
}  // namespace

cli::result analyze(const std::vector<std::string> &args, const cli::options &opt)
{
    return cli::run(cli::native(), "tanager-analyze", args, opt);
}

nlohmann::json analyze_json(const std::vector<std::string> &args, const cli::options &opt)
{
    cli::result r = analyze(args, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return nlohmann::json::parse(r.out, nullptr, false);
}

std::string capture_text(const std::array<std::vector<int>, 4> &ch)
{
    std::string s = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
    for (size_t i = 0; i < ch[0].size(); ++i)
        s += std::to_string(ch[0][i]) + "\t" + std::to_string(ch[1][i]) + "\t" + std::to_string(ch[2][i]) + "\t" +
             std::to_string(ch[3][i]) + "\n";
    return s;
}

}  // namespace analyze_test
