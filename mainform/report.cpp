// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "platform/errortexts.h"
#include "platform/paths.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <vector>

namespace {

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
    throw EFOpenError(message + "Nothing was printed.");
}

} // namespace

std::optional<std::vector<std::string>> TForm1::ReportOfPageInFront() {
    const auto own = pageReports.find(PageControl->ActivePage());
    return own != pageReports.end() ? (this->*own->second)() : DoseReportLines();
}

std::optional<std::vector<std::string>> TForm1::DoseReportLines() {
    // Paper shows the dose on screen, or nothing.
    if (!LastDose || Dose->Text().empty()) {
        ShowMessage(NoDose.empty() ? "Nothing to print: no dose has been worked out yet."
                                   : "Nothing to print: Dose Needed is empty (" + NoDose + ").");
        return std::nullopt;
    }
    DoseReport printed = *LastDose;
    // Rates typed by hand belong to the new drug named beside them, if any.
    if (printed.drug.empty())
        printed.drug = Trim(NewDrug->Text());
    std::vector<std::string> lines = ReportLines(printed);
    const std::optional<std::vector<std::string>> rangeLines = RangeLinesToPrint();
    if (!rangeLines)
        return std::nullopt;
    lines.insert(lines.end(), rangeLines->begin(), rangeLines->end());
    return lines;
}

void TForm1::Print1Click(TObject*) {
    const std::optional<std::vector<std::string>> lines = ReportOfPageInFront();
    if (!lines)
        return;
    // Told before the print dialog, so nobody chooses a printer for nothing: a template missing,
    // or one that cannot be printed in a few seconds.
    const std::string templateFile = FindTemplate();
    CheckTemplate(templateFile, templateFile);
    if (!PrintDialog1->Execute())
        return;
    RichEdit1->Clear();
    RichEdit1->Lines->LoadFromFile(templateFile);
    for (const std::string& line : *lines)
        RichEdit1->Lines->Add(line);
    RichEdit1->Print("Calculation");
}
