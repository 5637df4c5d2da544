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

// The potassium supplement of a drip as the Potassium page showed it, for the report: every
// value as its field showed it, but the weight.
struct SupplementReport {
    std::string band; // the serum potassium band's caption, or "typed" where the mmol were typed
    std::string mmol, kclMl;
    std::string bag; // its size and fluid: "500 ml 0.9% NaCl"
    std::string totalMl;
    std::string concentration; // the bag's mmol/l, with what the page said of it
    bool centralVein = false;  // too strong for a peripheral vein, as the page said
    float weight = 0;
    std::string dripRate; // ml/h not to exceed
};

// Who the report is for and who made it when: the lines under the template.
struct PatientReport {
    std::string patient, owner, species; // as typed; empty where nothing was
    float weight = 0;                    // the weight the report used, in kg
    std::string time;                    // as paper shows it
    std::string user;
};

// The lines that follow the template on paper, in the order they are added.
std::vector<std::string> ReportLines(const DoseReport& dose);
std::vector<std::string> ReportLines(const InfusionReport& infusion);
std::vector<std::string> ReportLines(const SupplementReport& supplement);
// A report's lines with the patient's lines above its calculation, each labelled; a line with
// nothing typed is left out.
std::vector<std::string> WithPatient(const PatientReport& patient,
                                     const std::vector<std::string>& calculation);
