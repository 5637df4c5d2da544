#include "mainform/Mainform.h"

#include "platform/sysutils.h"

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
    float mgPerKg;
    float mgPerMl;
    float weight;
    try {
        mgPerKg = ReadMgPerKg();
        mgPerMl = ReadMgPerMl();
        const float kilos = ReadKilos();
        weight = ToSingle(static_cast<long double>(kilos) + ReadGrams());
    } catch (const EConvertError&) {
        Dose->SetText("");
        return;
    }
    if (!(mgPerMl > 0))
        return;

    const float dose = ToSingle(
        Divide(static_cast<long double>(mgPerKg) * weight, static_cast<long double>(mgPerMl)));
    Dose->SetText(FormatFloat("##0.##", dose));
    Dose->SetHint(FloatToStr(static_cast<double>(dose)));

    const int page = PageControl->ActivePageIndex();
    TListBox* list = CategoryLists[page];
    LastDose = dose;
    LastWeight = weight;
    LastMgPerKg = mgPerKg;
    LastMgPerMl = mgPerMl;
    LastCategory = Trim(CategoryHeaders[page]);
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
        if (kilos > 0)
            CalculateDripRate(ToSingle(static_cast<long double>(kilos) + ReadGrams()));
    } catch (const Exception&) {
        KilosEdit->SetText("0");
        mlsPerHrEdit->SetText("");
    }
}

void TForm1::CalculateDripRate(float weight) {
    float mmol;
    try {
        if (weight == 0) {
            const float kilos = ReadKilos();
            weight = ToSingle(static_cast<long double>(kilos) + ReadGrams());
        }
        mmol = ReadPer500ml();
    } catch (const EConvertError&) {
        mlsPerHrEdit->SetText("");
        return;
    }
    const float total = ToSingle(BagSize + static_cast<long double>(mmol) * 0.5L);
    const float rate = ToSingle((static_cast<long double>(weight) * 0.5L) *
                                Divide(total, static_cast<long double>(mmol)));
    mlsPerHrEdit->SetText(FormatFloat("###.###", rate));
    mlsPerHrEdit->SetHint(FloatToStr(static_cast<double>(rate)));
}
