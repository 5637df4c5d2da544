// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/dosereport.h"

#include "platform/sysutils.h"

std::vector<std::string> ReportLines(const DoseReport& dose) {
    // Numbers on paper always carry a leading zero: ".5" is too easily read as "5".
    const auto number = [](long double value) { return FormatFloat("##0.###", value); };
    // The rates the dose was worked out from, every digit of them as the fields held them.
    const auto rate = [](const std::string& text, float value) {
        return text.empty() ? FormatSingle("##0.###", value) : text;
    };
    const std::string mgPerMl = rate(dose.mgPerMlText, dose.mgPerMl);
    return {"\n", "Type:\t" + dose.category,
            "Name:\t" + (dose.drug.empty() ? std::string("(no drug selected)") : dose.drug),
            "mg/kg:\t" + rate(dose.mgPerKgText, dose.mgPerKg), "conc:\t\t" + mgPerMl,
            "weight:\t" + number(dose.weight), "\n",
            "mg/kg * weight:\t" + number(static_cast<long double>(dose.weight) * dose.mgPerKg),
            "/concentration:\t" + mgPerMl, "\n",
            // What the screen showed, digit for digit.
            "Dose:\t" + dose.doseText + " ml", ""};
}
