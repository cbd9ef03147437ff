// The capture command's reports: a table of the four channels, or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "spectrum.h"

std::string capture_table(const capture_analysis &a, const std::string &name);
nlohmann::json capture_json(const capture_analysis &a);

// A number for JSON: null where it is not finite.
nlohmann::json json_number(double v);
