// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/ratefile.h"

#include <algorithm>

// The page in front decides between the drug and the potassium calculations. Its index changes
// only when the user brings a page to the front, and PageControlChange then sets the drug
// panel to match before anything else, so the weight goes to the calculation whose fields the
// user can see and use, and the panel's look and the routing never disagree.
std::optional<TForm1::DrugPage> TForm1::ActiveDrugPage() const {
    static_assert(DrugPageCount == RateFormat::CategoryCount);
    const int page = PageControl->ActivePageIndex();
    if (page < 0 || static_cast<size_t>(page) >= DrugPages.size())
        return std::nullopt;
    return DrugPages[static_cast<size_t>(page)];
}

// The rates of no drug. Each rate written runs the dose calculation, whose last run finds a
// concentration of 0 and leaves no dose.
void TForm1::ClearRates() {
    RatesShown.reset();
    Dose->SetText("");
    MgPerKgEdit->SetText("0");
    MgPerMlEdit->SetText("0");
}

void TForm1::PageControlChange(TObject* sender) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page) {
        const TControl* weightControls[] = {Label4, Label3, GramsEdit, KilosEdit};
        for (TControl* control : DrugPanel->Controls()) {
            if (std::find(std::begin(weightControls), std::end(weightControls), control) !=
                std::end(weightControls))
                continue;
            control->SetEnabled(false);
            DrugPanel->repaint();
        }
        // The drugs of the lists as they stand now are the ones to choose from.
        if (PageControl->ActivePage() == CriTab)
            FillCriDrugBox();
        CalculateForWeight();
        // The drug fields are greyed and keep what they show.
        return;
    }
    for (TControl* control : DrugPanel->Controls())
        control->SetEnabled(true);
    if (page->list->ItemIndex() >= 0)
        GetRates(sender);
    else
        ClearRates();
}

void TForm1::CalculateForWeight() {
    if (PageControl->ActivePage() == CriTab)
        CalculateInfusion(this);
    else
        CalculateDripRate(0);
}
