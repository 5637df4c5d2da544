#include "mainform/Mainform.h"

#include "mainform/formulas.h"
#include "platform/sysutils.h"

#include <cmath>
#include <functional>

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

// A dose too small for two decimals is written with two significant digits, never as 0.
std::string DoseText(float dose) {
    const std::string text = FormatFloat("##0.##", dose);
    if (text != "0" || dose == 0)
        return text;
    const long double magnitude = std::fabs(static_cast<long double>(dose));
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

void TForm1::CalculateDose(TObject*) {
    if (Initialising)
        return;
    float mgPerKg = 0;
    float mgPerMl = 0;
    float weight = 0;
    float dose = 0;
    const bool worked = WorkedOut(Dose, [&] {
        mgPerKg = ReadMgPerKg();
        mgPerMl = ReadMgPerMl();
        const float kilos = ReadKilos();
        weight = Weight(kilos, ReadGrams());
        if (!(mgPerMl > 0))
            return false;
        dose = DoseVolume(mgPerKg, weight, mgPerMl);
        return true;
    });
    if (!worked)
        return;
    Dose->SetText(DoseText(dose));
    Dose->SetHint(FloatToStr(static_cast<double>(dose)));

    TListBox* list = ActiveList();
    LastDose = dose;
    LastWeight = weight;
    LastMgPerKg = mgPerKg;
    LastMgPerMl = mgPerMl;
    LastCategory = ActiveHeader();
    LastDrugName =
        list && list->ItemIndex() >= 0 ? list->Items->Strings(list->ItemIndex()) : "name";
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
    try {
        const float kilos = ReadKilos();
        CalculateDripRate(Weight(kilos, ReadGrams()));
    } catch (const Exception&) {
        KilosEdit->SetText("0");
        ShowNoResult(mlsPerHrEdit);
    }
}

void TForm1::CalculateDripRate(float weight) {
    float rate = 0;
    const bool worked = WorkedOut(mlsPerHrEdit, [&] {
        if (weight == 0) {
            const float kilos = ReadKilos();
            weight = Weight(kilos, ReadGrams());
        }
        rate = DripRate(BagSize, ReadPer500ml(), weight);
        return true;
    });
    if (!worked)
        return;
    mlsPerHrEdit->SetText(FormatFloat("##0.###", rate));
    mlsPerHrEdit->SetHint(FloatToStr(static_cast<double>(rate)));
}
