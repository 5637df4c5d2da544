// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/formulas.h"
#include "platform/sysutils.h"

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace {

// An empty field becomes "0" (its change handler runs inside the read), selected so that
// the next keystroke replaces it; any other text must be a number.
long double ReadField(TEdit* field, bool& empty) {
    const std::string text = field->Text();
    empty = text.empty();
    if (empty) {
        field->SetText("0");
        field->SelectAll();
        return 0;
    }
    return ToDouble(StrToFloat(text));
}

float ReadNumber(TEdit* field) {
    bool empty;
    return ToSingle(ReadField(field, empty));
}

// Where no result can be worked out from the fields as they stand, none is shown: an older
// one would read as belonging to them.
void ShowNoResult(TEdit* result) {
    result->SetText("");
    result->SetHint("");
}

// Runs a calculation that says whether it had a result; where it had none, or a field does not
// hold a number, the result field is emptied. Any other error still reaches the error box.
bool WorkedOut(TEdit* result, const std::function<bool()>& calculation) {
    try {
        if (calculation())
            return true;
    } catch (const EConvertError&) {
    } catch (const Exception&) {
        ShowNoResult(result);
        throw;
    }
    ShowNoResult(result);
    return false;
}

// Two decimals, but never fewer than two significant digits: a dose below 0.1 ml cut to two
// decimals could be out by half its value.
std::string DoseText(float dose) {
    const long double magnitude = std::fabs(static_cast<long double>(dose));
    if (magnitude >= 0.1L || dose == 0)
        return FormatFloat("##0.##", dose);
    const int firstDigit = static_cast<int>(std::floor(std::log10(magnitude)));
    return FormatFloat("##0." + std::string(static_cast<size_t>(1 - firstDigit), '#'), dose);
}

} // namespace

float TForm1::ReadMgPerKg() {
    return ReadNumber(MgPerKgEdit);
}
float TForm1::ReadMgPerMl() {
    return ReadNumber(MgPerMlEdit);
}
float TForm1::ReadKilos() {
    return ReadNumber(KilosEdit);
}
float TForm1::ReadPer500ml() {
    return ReadNumber(Per500mlEdit);
}

float TForm1::ReadGrams() {
    bool empty;
    const long double grams = ReadField(GramsEdit, empty);
    return empty ? 0.0f : ToSingle(grams * 0.001L);
}

std::optional<float> TForm1::ReadWeight() {
    const float kilos = ReadKilos();
    const float grams = ReadGrams();
    if (kilos < 0 || grams < 0)
        return std::nullopt;
    return Weight(kilos, grams);
}

void TForm1::CalculateDose(TObject*) {
    ForgetDoseRange();
    if (Initialising)
        return;
    float mgPerKg = 0;
    float mgPerMl = 0;
    float weight = 0;
    float dose = 0;
    const bool worked = WorkedOut(Dose, [&] {
        mgPerKg = ReadMgPerKg();
        mgPerMl = ReadMgPerMl();
        const std::optional<float> read = ReadWeight();
        // A negative dose is no volume anyone can draw up.
        if (!read || mgPerKg < 0 || !(mgPerMl > 0))
            return false;
        weight = *read;
        dose = DoseVolume(mgPerKg, weight, mgPerMl);
        return true;
    });
    if (!DoseAllowed(worked, mgPerKg, mgPerMl, weight))
        return;
    Dose->SetText(DoseText(dose));
    Dose->SetHint(FloatToStr(static_cast<double>(dose)));

    // Only a drug page's dose is reported.
    if (const std::optional<DrugPage> page = ActiveDrugPage()) {
        const TListBox* list = page->list;
        LastDose = DoseReport{std::string(page->header),
                              list->ItemIndex() >= 0 ? list->Items->Strings(list->ItemIndex())
                                                     : std::string(),
                              mgPerKg,
                              mgPerMl,
                              weight,
                              Dose->Text()};
    }
}

void TForm1::KilosEditChange(TObject* sender) {
    if (ActiveDrugPage())
        CalculateDose(sender);
    else
        CalculateDripRate(0);
}

void TForm1::GramsEditChange(TObject* sender) {
    KilosEditChange(sender);
}

void TForm1::SelectBand(int mmol, int ml) {
    Per500mlEdit->SetText(IntToStr(mmol));
    solutionEdit->SetText(IntToStr(ml));
    TotVolText->SetCaption("Total volume " + IntToStr(BagSize + ml) + " ml");
}

void TForm1::RadioButton1Click(TObject*) {
    SelectBand(40, 20);
}
void TForm1::RadioButton2Click(TObject*) {
    SelectBand(30, 15);
}
void TForm1::RadioButton3Click(TObject*) {
    SelectBand(20, 10);
}
void TForm1::RadioButton4Click(TObject*) {
    SelectBand(14, 7);
}

void TForm1::Per500mlEditChange(TObject*) {
    if (Initialising)
        return;
    ShowSolution();
    try {
        const std::optional<float> weight = ReadWeight();
        if (weight)
            CalculateDripRate(*weight);
        else
            ShowNoResult(mlsPerHrEdit);
    } catch (const Exception&) {
        KilosEdit->SetText("0");
        ShowNoResult(mlsPerHrEdit);
    }
}

// The bag as made up with the mmol shown: the ml of 15% KCl at 2 mmol per ml, its total volume,
// and the band only where these are its values.
void TForm1::ShowSolution() {
    std::optional<float> mmol;
    try {
        mmol = ReadPer500ml();
    } catch (const Exception&) {
        // The drip rate, which reads the same field, tells of a number too large.
    }
    const std::pair<TRadioButton*, int> bands[] = {
        {RadioButton1, 40}, {RadioButton2, 30}, {RadioButton3, 20}, {RadioButton4, 14}};
    TRadioButton* selected = nullptr;
    for (const auto& [button, bandMmol] : bands)
        if (Per500mlEdit->Text() == IntToStr(bandMmol))
            selected = button;
    for (const auto& band : bands)
        if (band.first != selected)
            band.first->SetChecked(false);
    if (selected)
        selected->SetChecked(true);

    if (!mmol || *mmol < 0) {
        solutionEdit->SetText("");
        TotVolText->SetCaption("");
        return;
    }
    const float ml = ToSingle(*mmol * 0.5L);
    solutionEdit->SetText(FormatFloat("##0.###", ml));
    TotVolText->SetCaption("Total volume " +
                           FormatFloat("##0.###", BagSize + static_cast<long double>(ml)) + " ml");
}

void TForm1::CalculateDripRate(float weight) {
    float rate = 0;
    const bool worked = WorkedOut(mlsPerHrEdit, [&] {
        if (weight == 0) {
            const std::optional<float> read = ReadWeight();
            if (!read)
                return false;
            weight = *read;
        }
        const float mmol = ReadPer500ml();
        if (weight < 0 || mmol < 0)
            return false;
        rate = DripRate(BagSize, mmol, weight);
        return true;
    });
    if (!worked)
        return;
    mlsPerHrEdit->SetText(FormatFloat("##0.###", rate));
    mlsPerHrEdit->SetHint(FloatToStr(static_cast<double>(rate)));
}
