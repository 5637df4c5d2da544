// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// A dose as it was worked out, for the report.
struct DoseReport {
    std::string category; // the header word of its page
    std::string drug;     // empty where no drug was named
    float mgPerKg = 0;
    float mgPerMl = 0;
    float weight = 0;
    std::string doseText; // as the Dose field showed it
    // The rates as the fields held them, as the data file stores them; where empty, each
    // value with the decimals it needs.
    std::string mgPerKgText, mgPerMlText;
};

// A constant-rate infusion as the CRI page showed it, for the report: every value as its field
// showed it, but the weight, which two fields make.
struct InfusionReport {
    std::string drug; // chosen or typed; empty where none was named
    std::string rate, unit;
    float weight = 0;
    std::string mgPerMl, bagMl, fluidMlPerHour;
    std::string mgPerHour, undilutedMlPerHour, mlToAdd;
};

// The lines that follow the template on paper, in the order they are added.
std::vector<std::string> ReportLines(const DoseReport& dose);
std::vector<std::string> ReportLines(const InfusionReport& infusion);
