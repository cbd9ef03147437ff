// Running tanager-analyze from tests, and writing synthetic captures.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"

namespace analyze_test {

cli::result analyze(const std::vector<std::string> &args, const cli::options &opt = {});
// A run that must exit with status 0 and print JSON.
nlohmann::json analyze_json(const std::vector<std::string> &args, const cli::options &opt = {});

// The tool's capture file text of four channels of samples.
std::string capture_text(const std::array<std::vector<int>, 4> &ch);

}  // namespace analyze_test
