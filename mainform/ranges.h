// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window keeps of the dose ranges; only the window's own files include it.

#include "mainform/Mainform.h"

#include "drugs/ranges.h"

#include <set>

struct TForm1::DoseRangeState {
    RangeTable table;
    std::string path; // the ranges file read, beside the data file
    TFileWatch* watch = nullptr;
    bool hadFile = false;
    // What was told, so that nothing is told twice: rows that cannot be used, by their text and
    // why, and why the file could not be read, until it reads again.
    std::set<std::string> toldRows, toldErrors;

    // What a dose was worked out from: a change of any of them is another dose.
    struct Inputs {
        size_t category = 0;
        std::string drug, species;
        float mgPerKg = 0, mgPerMl = 0, weight = 0;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> stopped;   // the dose stopped last, for ShowDoseButton
    std::optional<Inputs> pastLimit; // the dose the user chose to see past its limit

    // The range of the dose that LastDose holds, for the report.
    struct Checked {
        std::string drug, species;
        std::optional<DoseRange> row;
        std::string reason, warning; // what the check said; the warning shown with the dose
        bool outside = false;        // outside its usual range, or past a limit
        bool pastLimit = false;      // shown past a limit
    } last;
};
