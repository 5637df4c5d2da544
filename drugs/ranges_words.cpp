// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ranges.h"

#include "drugs/ranges_parts.h"
#include "platform/strings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

using namespace RangeFormat;
using namespace RangeParts;

namespace {

// Only an ASCII letter is raised. The first byte of a UTF-8 letter such as é lies outside a to z,
// so the text is left whole.
std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string WithArticle(const std::string& species) {
    // strchr also finds the NUL that ends its list, so a leading NUL has to be ruled out first or
    // it would count as a vowel.
    const bool vowel = !species.empty() && species[0] != 0 && std::strchr("aeiouAEIOU", species[0]);
    return (vowel ? "an " : "a ") + species;
}

// The leading space is part of the result, so a row for every species adds nothing to the
// sentence, not even a gap.
std::string ForSpecies(const std::string& species) {
    return species.empty() ? "" : " for " + WithArticle(species);
}

} // namespace

std::string RangeDescription(const DoseRange& row) {
    std::vector<std::string> parts;
    // A row marked never leaves its numbers out of the words; its note still follows.
    if (row.never) {
        parts.emplace_back("never given");
    } else {
        if (std::string range = RangeWords(row); !range.empty())
            parts.push_back(range);
        if (row.limit && row.most)
            parts.push_back("at most " + Amount(*row.limit) + " mg/kg and " + Amount(*row.most) +
                            " mg a dose");
        else if (row.limit)
            parts.push_back("at most " + Amount(*row.limit) + " mg/kg");
        else if (row.most)
            parts.push_back("at most " + Amount(*row.most) + " mg a dose");
    }
    std::string text = (row.species.empty() ? "Every species" : Capitalized(row.species)) + ": ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? "; " : "") + parts[i];
    // With no parts, the note takes their place directly after the colon, so a row holding only a
    // note still reads as a sentence.
    if (!parts.empty())
        text += row.note.empty() ? "." : ". " + row.note;
    else
        text += row.note.empty() ? "no range is set." : row.note;
    return text;
}

// The checks that stop a dose come first and each returns at once, so a dose that is both over the
// limit and above the usual range is told as stopped, not merely warned of. Comparisons are
// strict: a dose exactly at a bound passes.
RangeCheck CheckDose(const DoseRange& row, std::string_view drug, float mgPerKg, float weight) {
    RangeCheck check;
    const std::string name(drug);
    if (row.never) {
        check.outcome = RangeCheck::Never;
        check.text = name + " is never given" +
                     (row.species.empty() ? "" : " to " + WithArticle(row.species)) +
                     " in this practice's list.";
        return check;
    }
    if (row.limit && mgPerKg > *row.limit) {
        check.outcome = RangeCheck::OverLimit;
        check.text = Amount(mgPerKg) + " mg/kg is above the limit of " + Amount(*row.limit) +
                     " mg/kg" + ForSpecies(row.species) + ".";
        return check;
    }
    // In single precision, as every stored result is, so that a dose at the most is no more.
    const long double mg = static_cast<long double>(mgPerKg) * weight;
    // The test against FLT_MAX must come first, since casting a larger value to float is
    // undefined. The cast matters at the edge: 0.2f times 50 is about 10.00000015 in the wider
    // type, which would exceed a most of 10, but rounds to 10 as a float and passes.
    if (row.most && (mg > FLT_MAX || static_cast<float>(mg) > *row.most)) {
        check.outcome = RangeCheck::OverMost;
        check.text = "A dose of " + Amount(static_cast<float>(std::min<long double>(mg, FLT_MAX))) +
                     " mg is above the most of " + Amount(*row.most) + " mg a dose" +
                     ForSpecies(row.species) + ".";
        return check;
    }
    // RangeWords is empty where neither bound is set, but then neither branch below uses this
    // text.
    const std::string usual =
        "the usual " + (row.species.empty() ? "" : row.species + " ") + "range, " + RangeWords(row);
    if (row.lowest && mgPerKg < *row.lowest) {
        check.outcome = RangeCheck::Below;
        check.text = "Below " + usual;
    } else if (row.highest && mgPerKg > *row.highest) {
        check.outcome = RangeCheck::Above;
        check.text = "Above " + usual;
    }
    return check;
}

// A cell of blanks alone counts as empty. Kept rows hold their order and their origin.
std::vector<RangeCells> WithoutEmptyRows(const std::vector<RangeCells>& rows) {
    std::vector<RangeCells> kept;
    for (const RangeCells& row : rows)
        if (std::any_of(row.cells.begin(), row.cells.end(),
                        [](const std::string& c) { return !Trimmed(c).empty(); }))
            kept.push_back(row);
    return kept;
}

std::vector<std::string> EditorProblems(const std::vector<RangeCells>& rows) {
    std::vector<std::string> told;
    std::vector<std::pair<std::string, size_t>> seen; // species, row number
    for (size_t i = 0; i < rows.size(); ++i) {
        // The row is skipped but still counted, so with row 2 empty the next one is told as row 3,
        // as the editor numbers it.
        if (WithoutEmptyRows({rows[i]}).empty())
            continue;
        std::array<std::string_view, EditedColumns> views;
        for (size_t c = 0; c < EditedColumns; ++c)
            views[c] = rows[i].cells[c];
        DoseRange row;
        const std::string why = ReadValues(views, row);
        const std::string where = "row " + IntToStr(static_cast<long long>(i + 1)) + " (" +
                                  SpeciesName(row.species) + "): ";
        if (!why.empty())
            told.push_back(where + why);
        // A row still to be mended holds its species all the same.
        const auto twin = std::find_if(seen.begin(), seen.end(), [&](const auto& s) {
            return SameButCase(s.first, row.species);
        });
        // A repeated row is not added to seen, so if rows 1, 2 and 3 are all for dogs, both later
        // ones point to row 1. Two rows without a species clash in the same way.
        if (twin != seen.end())
            told.push_back(where + "row " + IntToStr(static_cast<long long>(twin->second)) +
                           " is for " + SpeciesName(twin->first) + " already");
        else
            seen.emplace_back(row.species, i + 1);
    }
    return told;
}

std::vector<std::string> RangeReportLines(const std::string& species, const DoseRange& row,
                                          const std::string& warning) {
    // A tab parts each label from its value, and the empty line added last closes the block.
    std::vector<std::string> lines = {"Species:\t" + (species.empty() ? "(any)" : species),
                                      "Range:\t" + RangeDescription(row)};
    if (!warning.empty())
        lines.push_back("Warning:\t" + warning);
    lines.emplace_back("");
    return lines;
}

std::string TenfoldChange(std::string_view what, float stored, float typed) {
    const std::string name(what);
    // Equal values leave here, two zeros included, so past the zero checks below both values are
    // above 0 and neither division can fail.
    if (stored < 0 || typed < 0 || stored == typed)
        return "";
    if (stored == 0)
        return "The stored " + name + " is 0, the new one " + Amount(typed) + ".";
    if (typed == 0)
        return "The new " + name + " is 0, the stored one " + Amount(stored) + ".";
    // Both in single precision: 2 over 0.2 comes to a hair below 10.
    constexpr long double slack = 1e-6L;
    const long double ratio = static_cast<long double>(typed) / stored;
    if (ratio >= 10 * (1 - slack))
        return "The new " + name + " is " + FormatFloat("##0.#", ratio) + " times the stored one.";
    // The ratio is turned over for the words: 2 changed to 0.2 gives about 0.1, told as 10 times.
    if (ratio <= 0.1L * (1 + slack))
        return "The stored " + name + " is " + FormatFloat("##0.#", 1 / ratio) +
               " times the new one.";
    return "";
}
