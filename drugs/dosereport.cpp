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
    // A weight and a concentration with their units: the sheet goes into the clinical record.
    return {"\n", "Type:\t" + dose.category,
            "Name:\t" + (dose.drug.empty() ? std::string("(no drug selected)") : dose.drug),
            "mg/kg:\t" + rate(dose.mgPerKgText, dose.mgPerKg), "conc:\t\t" + mgPerMl + " mg/ml",
            "weight:\t" + number(dose.weight) + " kg", "\n",
            "mg/kg * weight:\t" + number(static_cast<long double>(dose.weight) * dose.mgPerKg),
            "/concentration:\t" + mgPerMl + " mg/ml", "\n",
            // What the screen showed, digit for digit.
            "Dose:\t" + dose.doseText + " ml", ""};
}

std::vector<std::string> ReportLines(const InfusionReport& infusion) {
    // Each number with its unit: an infusion's units differ a thousandfold.
    return {"\n",
            "Type:\tCRI",
            "Name:\t" + (infusion.drug.empty() ? std::string("(no drug named)") : infusion.drug),
            "rate:\t" + infusion.rate + " " + infusion.unit,
            "weight:\t" + FormatFloat("##0.###", infusion.weight) + " kg",
            "conc:\t\t" + infusion.mgPerMl + " mg/ml",
            "bag:\t\t" + infusion.bagMl + " ml",
            "fluid rate:\t" + infusion.fluidMlPerHour + " ml/h",
            "\n",
            "mg per hour:\t" + infusion.mgPerHour + " mg/h",
            "undiluted:\t" + infusion.undilutedMlPerHour + " ml/h",
            "add to bag:\t" + infusion.mlToAdd + " ml",
            "The drug's own volume is not taken out of the bag.",
            ""};
}

std::vector<std::string> ReportLines(const SupplementReport& supplement) {
    return {"\n", "Type:\tPotassium", "band:\t\t" + supplement.band,
            "potassium:\t" + supplement.mmol + " mmol", "15% KCl:\t" + supplement.kclMl + " ml",
            "bag:\t\t" + supplement.bag, "total volume:\t" + supplement.totalMl + " ml",
            "concentration:\t" + supplement.concentration,
            "weight:\t" + FormatFloat("##0.###", supplement.weight) + " kg", "\n",
            "drip rate not to exceed:\t" + supplement.dripRate + " ml/h (0.5 mmol/kg/h)",
            // The salt sinks to the bottom of a bag that is not mixed.
            "Mix the bag well after adding the KCl.", ""};
}

std::vector<std::string> WithPatient(const PatientReport& patient,
                                     const std::vector<std::string>& calculation) {
    std::vector<std::string> lines = {"\n"};
    const auto add = [&](const std::string& label, const std::string& value) {
        if (!value.empty())
            lines.push_back(label + ":\t" + value);
    };
    add("Patient", patient.patient);
    add("Owner/record", patient.owner);
    add("Species", patient.species);
    add("Weight", FormatFloat("##0.###", patient.weight) + " kg");
    add("Date", patient.time);
    add("User", patient.user);
    // The calculation starts with its own empty line, which keeps the two apart.
    lines.insert(lines.end(), calculation.begin(), calculation.end());
    return lines;
}
