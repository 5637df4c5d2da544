#include "mainform/Mainform.h"

#include "mainform/ratefile.h"

#include <algorithm>

TListBox* TForm1::ActiveList() const {
    return Categories.Lists[PageControl->ActivePageIndex()];
}

size_t TForm1::ActiveCategory() const {
    return static_cast<size_t>(PageControl->ActivePageIndex());
}

// The header word of the active drug page; the Potassium page, which has no drugs, gives "0".
std::string TForm1::ActiveHeader() const {
    const size_t page = ActiveCategory();
    return page < RateFormat::CategoryCount ? std::string(RateFormat::Headers[page]) : "0";
}

// The mode is held by the drug panel itself, not by the page index: only a page that the user
// brings to the front switches it, so the weight goes to the calculation whose fields the user
// can see and use, and the panel's look and the routing never disagree.
bool TForm1::OnPotassiumPage() const {
    return !Label5->Enabled();
}

// The rates of no drug. Each rate written runs the dose calculation, whose last run finds a
// concentration of 0 and leaves no dose.
void TForm1::ClearRates() {
    Dose->SetText("");
    MgPerKgEdit->SetText("0");
    MgPerMlEdit->SetText("0");
}

void TForm1::PageControlChange(TObject* Sender) {
    const int page = PageControl->ActivePageIndex();
    if (page == PotassiumPage) {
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

    TListBox* list = Categories.Lists[page];
    if (list && list->ItemIndex() >= 0) {
        GetRates(Sender);
        return;
    }
    // On the Potassium page the drug fields are greyed and keep what they show.
    if (!OnPotassiumPage())
        ClearRates();
}

void TForm1::KilosEditChange(TObject* Sender) {
    if (OnPotassiumPage())
        CalculateDripRate(0);
    else
        CalculateDose(Sender);
}

void TForm1::GramsEditChange(TObject* Sender) {
    KilosEditChange(Sender);
}
