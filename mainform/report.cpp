// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "mainform/ranges.h"
#include "platform/stamp.h"
#include "platform/strings.h"

#include "platform/errortexts.h"
#include "platform/paths.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <vector>

namespace {

// Turns the result of the page in front into a printed report and a journal row. Print1Click
// drives it: ReportOfPageInFront has one of the two builders fill a Printout with the lines,
// weight and row, and an empty optional ends the click. The template is then found and checked,
// the print dialog shown, and the patient's details and the lines put into RichEdit1. The journal
// gets its row last, once printing has succeeded.
const std::string TemplateName = "dose_rate_report.rtf";

// A practice's own template, in the folder the program starts from or in the user's data
// folder, goes before the sample installed with the program.
std::string FindTemplate() {
    const std::vector<std::string> places = {PathIn(CurrentFolder(), TemplateName),
                                             PathIn(UserDataFolder(), TemplateName),
                                             PathIn(InstalledDataFolder(), TemplateName)};
    const auto found = std::find_if(places.begin(), places.end(), FileExists);
    if (found != places.end())
        return *found;
    std::string message =
        CannotOpenFileText(TemplateName) + ". It was looked for in these places, in this order:\n";
    for (const std::string& place : places)
        message += place + "\n";
    // The exception leaves Print1Click before the dialog opens and before RichEdit1 or the journal
    // is touched.
    throw EFOpenError(message + "Nothing was printed.");
}

} // namespace

std::optional<TForm1::Printout> TForm1::ReportOfPageInFront() {
    // The map gives a page its own builder as a member function pointer; a page without an entry
    // prints the dose report.
    const auto own = pageReports.find(PageControl->ActivePage());
    return own != pageReports.end() ? (this->*own->second)() : DoseReportLines();
}

std::optional<TForm1::Printout> TForm1::DoseReportLines() {
    // Paper shows the dose on screen, or nothing.
    if (!LastDose || Dose->Text().empty()) {
        ShowMessage(NoDose.empty() ? "Nothing to print: no dose has been worked out yet."
                                   : "Nothing to print: Dose Needed is empty (" + NoDose + ").");
        return std::nullopt;
    }
    // A copy, so that a drug name typed by hand goes into this printout and LastDose stays as
    // calculated.
    DoseReport printed = *LastDose;
    // Rates typed by hand belong to the new drug named beside them, if any.
    if (printed.drug.empty())
        printed.drug = Trim(NewDrug->Text());
    Printout printout;
    printout.lines = ReportLines(printed);
    // No value here gives up the whole printout, while an empty list just adds no lines.
    const std::optional<std::vector<std::string>> rangeLines = RangeLinesToPrint();
    if (!rangeLines)
        return std::nullopt;
    printout.lines.insert(printout.lines.end(), rangeLines->begin(), rangeLines->end());
    printout.weight = printed.weight;
    // The line feed keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // give the same text.
    printout.drug = printed.category + "\n" + printed.drug;
    using namespace JournalFormat;
    JournalRow& row = printout.record;
    row[Page] = PageControl->ActivePage()->Caption();
    row[Drug] = ToUtf8(printed.drug.empty() ? "(no drug selected)" : printed.drug);
    row[Category] = printed.category;
    // As the report prints them.
    const auto rate = [](const std::string& text, float value) {
        // The text wins where there is one; otherwise the number is written with at most three
        // decimals, so 2.5 gets no trailing zeros.
        return text.empty() ? FormatSingle("##0.###", value) : text;
    };
    row[MgPerKg] = rate(printed.mgPerKgText, printed.mgPerKg);
    row[MgPerMl] = rate(printed.mgPerMlText, printed.mgPerMl);
    // Qualified because plain Dose inside this class is the form's field, which hides the journal
    // column.
    row[JournalFormat::Dose] = printed.doseText + " ml";
    row[Warning] = doseRanges->last.row ? doseRanges->last.warning : "";
    return printout;
}

std::optional<TForm1::Printout> TForm1::SupplementReportLines() {
    // Both are needed: a result kept from earlier is not printed once the drip rate field is
    // empty.
    if (!lastSupplement || mlsPerHrEdit->Text().empty()) {
        ShowMessage(noDripRate.empty()
                        ? "Nothing to print: the Potassium page shows no drip rate."
                        : "Nothing to print: the Potassium page shows no drip rate (" + noDripRate +
                              ").");
        return std::nullopt;
    }
    Printout printout;
    printout.lines = ReportLines(*lastSupplement);
    printout.weight = lastSupplement->weight;
    using namespace JournalFormat;
    JournalRow& row = printout.record;
    row[Page] = PotassiumTab->Caption();
    row[Drug] = "15% KCl: " + lastSupplement->mmol + " mmol, " + lastSupplement->kclMl +
                " ml, in " + lastSupplement->bag;
    row[JournalFormat::Dose] = "at most " + lastSupplement->dripRate + " ml/h";
    // Without a central vein the warning column is left as the new Printout has it.
    if (lastSupplement->centralVein)
        row[Warning] = lastSupplement->concentration;
    return printout;
}

void TForm1::Print1Click(TObject*) {
    const std::optional<Printout> printout = ReportOfPageInFront();
    if (!printout)
        return;
    // Told before the print dialog, so nobody chooses a printer for nothing: a template missing,
    // or one that cannot be printed in a few seconds.
    const std::string templateFile = FindTemplate();
    CheckTemplate(templateFile, templateFile);
    if (!PrintDialog1->Execute())
        return;
    // Taken once, after the dialog closes, so the patient data, the printed date and the journal
    // row share one time.
    const Stamp stamp = StampNow();
    const PatientReport patient = PatientOf(printout->weight, stamp);
    const std::vector<std::string> lines = WithPatient(patient, printout->lines);
    RichEdit1->Clear();
    RichEdit1->Lines->LoadFromFile(templateFile);
    // Filled in before the report lines go in, so a drug name that happens to contain "{date}"
    // prints as it stands.
    RichEdit1->ReplacePlaceholders({{"{patient}", patient.patient},
                                    {"{owner}", patient.owner},
                                    {"{species}", patient.species},
                                    {"{date}", stamp.shownTime}});
    // Where the template names no place for them, the lines follow it.
    if (!RichEdit1->ReplaceParagraph("{report}", lines))
        for (const std::string& line : lines)
            RichEdit1->Lines->Add(line);
    // A print that returns false leaves no journal row.
    if (!RichEdit1->Print("Calculation"))
        return;
    PutPrintOnRecord(*printout, patient, stamp);
}
