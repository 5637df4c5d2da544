#include "mainform/Mainform.h"

#include "platform/sysutils.h"

void TForm1::Print1Click(TObject*) {
    if (!PrintDialog1->Execute())
        return;
    RichEdit1->Clear();
    RichEdit1->Lines->LoadFromFile("dose_rate_report.rtf");
    // Numbers on paper always carry a leading zero: ".5" is too easily read as "5".
    const auto number = [](long double value) { return FormatFloat("##0.###", value); };
    RichEdit1->Lines->Add("\n");
    RichEdit1->Lines->Add("Type:\t" + LastCategory);
    RichEdit1->Lines->Add("Name:\t" + LastDrugName);
    RichEdit1->Lines->Add("mg/kg:\t" + number(LastMgPerKg));
    RichEdit1->Lines->Add("conc:\t\t" + number(LastMgPerMl));
    RichEdit1->Lines->Add("weight:\t" + number(LastWeight));
    RichEdit1->Lines->Add("\n");
    RichEdit1->Lines->Add("mg/kg * weight:\t" +
                          number(static_cast<long double>(LastWeight) * LastMgPerKg));
    RichEdit1->Lines->Add("/concentration:\t" + number(LastMgPerMl));
    RichEdit1->Lines->Add("\n");
    RichEdit1->Lines->Add("Dose:\t" + number(LastDose) + " ml");
    RichEdit1->Lines->Add("");
    RichEdit1->Print("Calculation");
}
