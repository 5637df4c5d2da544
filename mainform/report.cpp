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

void TForm1::Print1Click(TObject*) {
    if (!LastDose) {
        ShowMessage("Nothing to print: no dose has been worked out yet.");
        return;
    }
    // Told before the print dialog, so nobody chooses a printer for nothing.
    const std::string templateFile = FindTemplate();
    const std::optional<std::vector<std::string>> rangeLines = RangeLinesToPrint();
    if (!rangeLines || !PrintDialog1->Execute())
        return;
    DoseReport printed = *LastDose;
    // Rates typed by hand belong to the new drug named beside them, if any.
    if (printed.drug.empty())
        printed.drug = Trim(NewDrug->Text());
    RichEdit1->Clear();
    RichEdit1->Lines->LoadFromFile(templateFile);
    for (const std::string& line : ReportLines(printed))
        RichEdit1->Lines->Add(line);
    for (const std::string& line : *rangeLines)
        RichEdit1->Lines->Add(line);
    RichEdit1->Print("Calculation");
}
