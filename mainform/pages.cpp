#include "mainform/Mainform.h"

#include <algorithm>

void TForm1::PageControlChange(TObject* Sender) {
    const int page = PageControl->ActivePageIndex();
    if (page == 6) {
        const TControl* weightControls[] = {Label4, Label3, GramsEdit, KilosEdit};
        for (TControl* control : DrugPanel->Controls()) {
            if (std::find(std::begin(weightControls), std::end(weightControls), control) !=
                std::end(weightControls))
                continue;
            control->SetEnabled(false);
            DrugPanel->repaint();
        }
        CalculateDripRate(0);
    } else {
        for (TControl* control : DrugPanel->Controls())
            control->SetEnabled(true);
    }

    TListBox* list = CategoryLists[page];
    if (list && list->ItemIndex() >= 0) {
        GetRates(Sender);
        return;
    }
    if (MgPerKgEdit->Enabled())
        MgPerKgEdit->SetText("0");
    if (MgPerMlEdit->Enabled())
        MgPerMlEdit->SetText("0");
    if (Dose->Enabled())
        Dose->SetText("");
}

void TForm1::KilosEditChange(TObject* Sender) {
    if (Label5->Enabled())
        CalculateDose(Sender);
    else
        CalculateDripRate(0);
}

void TForm1::GramsEditChange(TObject* Sender) {
    KilosEditChange(Sender);
}
