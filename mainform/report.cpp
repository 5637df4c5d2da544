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
    if (LastDoseText.empty()) {
        ShowMessage("Nothing to print: no dose has been worked out yet.");
        return;
    }
    // Told before the print dialog, so nobody chooses a printer for nothing.
    const std::string templateFile = FindTemplate();
    if (!PrintDialog1->Execute())
        return;
    // Rates typed by hand belong to the new drug named beside them, if any.
    std::string drugName = LastDrugName;
    if (drugName.empty())
        drugName = Trim(NewDrug->Text());
    if (drugName.empty())
        drugName = "(no drug selected)";
    RichEdit1->Clear();
    RichEdit1->Lines->LoadFromFile(templateFile);
    // Numbers on paper always carry a leading zero: ".5" is too easily read as "5".
    const auto number = [](long double value) { return FormatFloat("##0.###", value); };
    RichEdit1->Lines->Add("\n");
    RichEdit1->Lines->Add("Type:\t" + LastCategory);
    RichEdit1->Lines->Add("Name:\t" + drugName);
    RichEdit1->Lines->Add("mg/kg:\t" + number(LastMgPerKg));
    RichEdit1->Lines->Add("conc:\t\t" + number(LastMgPerMl));
    RichEdit1->Lines->Add("weight:\t" + number(LastWeight));
    RichEdit1->Lines->Add("\n");
    RichEdit1->Lines->Add("mg/kg * weight:\t" +
                          number(static_cast<long double>(LastWeight) * LastMgPerKg));
    RichEdit1->Lines->Add("/concentration:\t" + number(LastMgPerMl));
    RichEdit1->Lines->Add("\n");
    // What the screen showed, digit for digit.
    RichEdit1->Lines->Add("Dose:\t" + LastDoseText + " ml");
    RichEdit1->Lines->Add("");
    RichEdit1->Print("Calculation");
}
