// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/formulas.h"
#include "drugs/ratefile.h"
#include "drugs/supplement.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// A field's text that is no number, kept for the user to read why no result is shown.
class ENotANumber : public EConvertError {
public:
    ENotANumber(const EConvertError& error, std::string text)
        : EConvertError(error.Message), Text(std::move(text)) {}
    std::string Text;
};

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
    try {
        return ToDouble(StrToFloat(text));
    } catch (const EConvertError& error) {
        throw ENotANumber(error, text);
    }
}

float ReadNumber(TEdit* field) {
    bool empty;
    return ToSingle(ReadField(field, empty));
}

// A number written with the other locale's separator is told as such: that is the usual slip.
std::string NotANumber(const std::string& text) {
    const std::string typed = Trim(text);
    const char other = DecimalSeparator() == ',' ? '.' : ',';
    std::string swapped = typed;
    std::replace(swapped.begin(), swapped.end(), other, DecimalSeparator());
    if (swapped != typed) {
        try {
            StrToFloat(swapped);
            return typed + " is not a number: this machine writes " + swapped;
        } catch (const EConvertError&) {
        }
    }
    return typed + " is not a number";
}

// Runs a calculation that says why it has no result, or nothing where it has one. Where it
// has none, or a field does not hold a number, noResult is told why. Any other error still
// reaches the error box.
bool WorkedOut(const std::function<void(const std::string&)>& noResult,
               const std::function<std::string()>& calculation) {
    std::string why;
    try {
        why = calculation();
        if (why.empty())
            return true;
    } catch (const ENotANumber& error) {
        why = NotANumber(error.Text);
    } catch (const EOverflow&) {
        noResult("a number too large");
        throw;
    } catch (const Exception& error) {
        noResult(error.Message);
        throw;
    }
    noResult(why);
    return false;
}

// A new result is told to a screen reader as it is worked out, wherever the focus is.
void ShowResult(TEdit* result, const std::string& text, float value) {
    const bool changed = result->Text() != text;
    result->SetText(text);
    result->SetHint(FloatToStr(static_cast<double>(value)));
    if (changed)
        Announce(result, text);
}

} // namespace

// Where no result can be worked out from the fields as they stand, none is shown: an older
// one would read as belonging to them. The hint and a screen reader say why.
void TForm1::ShowNoResult(TEdit* result, const std::string& why) {
    const std::string hint = (result == Dose ? "No dose: " : "No drip rate: ") + why + ".";
    (result == Dose ? NoDose : noDripRate) = why;
    if (result->Text().empty() && result->Hint() == hint)
        return;
    result->SetText("");
    result->SetHint(hint);
    Announce(result, hint);
}

float TForm1::ReadEntry(TEdit* field) {
    return ReadNumber(field);
}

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
    const auto noDose = [this](const std::string& why) { ShowNoResult(Dose, why); };
    const bool worked = WorkedOut(noDose, [&]() -> std::string {
        mgPerKg = ReadMgPerKg();
        mgPerMl = ReadMgPerMl();
        const std::optional<float> read = ReadWeight();
        // A negative dose is no volume anyone can draw up.
        if (mgPerMl == 0)
            return "the concentration is 0";
        if (!(mgPerMl > 0))
            return "a negative concentration";
        if (mgPerKg < 0)
            return "a negative dose rate";
        if (!read)
            return "a negative weight";
        weight = *read;
        dose = DoseVolume(mgPerKg, weight, mgPerMl);
        return "";
    });
    if (!DoseAllowed(worked, mgPerKg, mgPerMl, weight))
        return;
    NoDose.clear();
    ShowResult(Dose, ResultText(dose), dose);

    // Only a drug page's dose is reported.
    if (const std::optional<DrugPage> page = ActiveDrugPage()) {
        const TListBox* list = page->list;
        LastDose = DoseReport{std::string(page->header),
                              list->ItemIndex() >= 0 ? list->Items->Strings(list->ItemIndex())
                                                     : std::string(),
                              mgPerKg,
                              mgPerMl,
                              weight,
                              Dose->Text(),
                              RateFormat::StoredValue(MgPerKgEdit->Text(), mgPerKg),
                              RateFormat::StoredValue(MgPerMlEdit->Text(), mgPerMl)};
        MarkWeightOfLastPatient(LastDose->category + "\n" +
                                (LastDose->drug.empty() ? Trim(NewDrug->Text()) : LastDose->drug));
    }
}

void TForm1::KilosEditChange(TObject* sender) {
    // A weight typed is no longer the one a report left.
    if (lastPatient &&
        (lastPatient->kilos != KilosEdit->Text() || lastPatient->grams != GramsEdit->Text()))
        lastPatient.reset();
    if (ActiveDrugPage())
        CalculateDose(sender);
    else if (!Initialising)
        CalculateForWeight();
}

void TForm1::GramsEditChange(TObject* sender) {
    KilosEditChange(sender);
}

// The band's mmol for the bag; the bag as made up with them follows, also where the mmol shown
// were the band's already.
void TForm1::SelectBand(size_t band) {
    Per500mlEdit->SetText(IntToStr(BandMmol(band, BagSize)));
    ShowSolution();
}

void TForm1::RadioButton1Click(TObject*) {
    SelectBand(0);
}
void TForm1::RadioButton2Click(TObject*) {
    SelectBand(1);
}
void TForm1::RadioButton3Click(TObject*) {
    SelectBand(2);
}
void TForm1::RadioButton4Click(TObject*) {
    SelectBand(3);
}
void TForm1::RadioButton5Click(TObject*) {
    SelectBand(4);
}

// The bands are per litre: a band chosen keeps its place and gives the new bag its mmol; mmol
// typed stay, and the bag made up with them follows.
void TForm1::BagBoxChange(TObject*) {
    TRadioButton* const bands[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                   RadioButton5};
    const auto band = std::find_if(std::begin(bands), std::end(bands),
                                   [](const TRadioButton* button) { return button->Checked(); });
    for (const int size : BagSizes)
        if (BagBox->Text() == IntToStr(size) + " ml")
            BagSize = size;
    BagSizeEdit->SetText(IntToStr(BagSize));
    if (band != std::end(bands))
        SelectBand(static_cast<size_t>(band - std::begin(bands)));
    FluidBoxChange(this);
}

// The fluid's own potassium counts toward the bag's and so toward the rate.
void TForm1::FluidBoxChange(TObject*) {
    GroupBox1->SetCaption("Per " + IntToStr(BagSize) + "ml " + FluidBox->Text());
    ShowSolution();
    CalculateDripRate(0);
}

int TForm1::FluidMmolPerLitre() const {
    for (const Fluid& fluid : Fluids)
        if (FluidBox->Text() == fluid.name)
            return fluid.mmolPerLitre;
    return 0;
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
            ShowNoResult(mlsPerHrEdit, "a negative weight");
    } catch (const ENotANumber& error) {
        KilosEdit->SetText("0");
        ShowNoResult(mlsPerHrEdit, NotANumber(error.Text));
    } catch (const Exception&) {
        KilosEdit->SetText("0");
        ShowNoResult(mlsPerHrEdit, "a number too large");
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
    TRadioButton* const bands[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                   RadioButton5};
    TRadioButton* selected = nullptr;
    for (size_t band = 0; band < std::size(bands); ++band)
        if (Per500mlEdit->Text() == IntToStr(BandMmol(band, BagSize)))
            selected = bands[band];
    for (TRadioButton* band : bands)
        if (band != selected)
            band->SetChecked(false);
    if (selected)
        selected->SetChecked(true);

    if (!mmol || *mmol < 0) {
        solutionEdit->SetText("");
        TotVolText->SetCaption("");
        PotassiumText->SetCaption("");
        return;
    }
    const float ml = ToSingle(*mmol * 0.5L);
    solutionEdit->SetText(FormatFloat("##0.###", ml));
    TotVolText->SetCaption("Total volume " +
                           FormatFloat("##0.###", BagSize + static_cast<long double>(ml)) + " ml");
    PotassiumText->SetCaption(
        ConcentrationText(BagConcentration(BagSize, *mmol, FluidMmolPerLitre())));
}

void TForm1::CalculateDripRate(float weight) {
    float rate = 0, mmolPerLitre = 0;
    const auto noRate = [this](const std::string& why) { ShowNoResult(mlsPerHrEdit, why); };
    const bool worked = WorkedOut(noRate, [&]() -> std::string {
        if (weight == 0) {
            const std::optional<float> read = ReadWeight();
            if (!read)
                return "a negative weight";
            weight = *read;
        }
        const float mmol = ReadPer500ml();
        if (weight < 0)
            return "a negative weight";
        if (!(mmol >= 0))
            return "a negative mmol";
        // No potassium in the bag gives no rate, and leaves every field as it was: the mmol is
        // often erased to be typed again.
        if (mmol == 0 && FluidMmolPerLitre() == 0)
            return "the mmol is 0";
        rate = DripRate(BagSize, mmol, weight, FluidMmolPerLitre());
        mmolPerLitre = BagConcentration(BagSize, mmol, FluidMmolPerLitre());
        return "";
    });
    lastSupplement.reset();
    if (!worked)
        return;
    noDripRate.clear();
    ShowResult(mlsPerHrEdit, FormatFloat("##0.###", rate), rate);
    TRadioButton* const bands[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                   RadioButton5};
    const auto band = std::find_if(std::begin(bands), std::end(bands),
                                   [](const TRadioButton* button) { return button->Checked(); });
    // The total as the page shows it: "Total volume 520 ml".
    std::string total = TotVolText->Caption();
    const std::string lead = "Total volume ";
    if (total.starts_with(lead) && total.ends_with(" ml"))
        total = total.substr(lead.size(), total.size() - lead.size() - 3);
    lastSupplement = SupplementReport{band != std::end(bands) ? (*band)->Caption() : "typed",
                                      Trim(Per500mlEdit->Text()),
                                      solutionEdit->Text(),
                                      IntToStr(BagSize) + " ml " + FluidBox->Text(),
                                      total,
                                      PotassiumText->Caption(),
                                      mmolPerLitre > PeripheralVeinLimit,
                                      weight,
                                      mlsPerHrEdit->Text()};
}
