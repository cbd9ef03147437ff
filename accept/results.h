// The results files of a run: record.json (the test record), junit.xml (for
// CI servers and test stations) and report.html (one self-contained page).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "record.h"

nlohmann::json record_json(const accept_run &run);
std::string    junit_xml(const accept_run &run);
std::string    report_html(const accept_run &run);

// Writes the three files into run.out_dir; an error text, empty on success.
std::string write_results(const accept_run &run);
