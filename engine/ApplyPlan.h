// A commissioning plan: which settings each device gets, by MAC address,
// read from CSV text (a heading row naming the columns mac, mode, address,
// netmask and gateway in any order) and checked whole before anything is
// sent, with the value rules of `set`. The text may be as spreadsheets save
// it: UTF-8 or UTF-16 with a byte order mark, commas, semicolons or tabs
// between fields (named by a first line "sep=X" or told by the heading
// row), any line ends, empty columns after the last one named, blank rows,
// and spaces (also no-break ones) around values.
#pragma once

#include "engine/SettingsValues.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlanRow {
    unsigned line = 0;    // where the row starts in the plan's text
    uint64_t mac = 0;     // MacKey form
    std::string macText;  // 00-1A-2B-3C-4D-5E
    // dhcp, or static with all three values: a row never leaves a value to
    // be taken from the device, so that the whole plan can be checked first.
    SettingsChange change;
};

struct Plan {
    std::vector<PlanRow> rows;
    // Empty for a plan that may be applied; else each problem in one
    // sentence that starts with its line ("line 4: ..."), in line order.
    std::vector<std::string> problems;
};

// The plan in `bytes`, the file or body as it came.
Plan ReadPlan(const std::string& bytes);
