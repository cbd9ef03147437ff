// The pattern command's reports: a few lines per channel, or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pattern_check.h"

struct pattern_channel {
    std::string name;
    pattern_result result;
};

std::string pattern_text(const std::vector<pattern_channel> &channels, const std::string &name);
nlohmann::json pattern_json(const std::vector<pattern_channel> &channels);
