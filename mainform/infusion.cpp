// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/formulas.h"
#include "drugs/infusion.h"
#include "drugs/ratefile.h"
#include "platform/strings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>

namespace {

// A number of the page, or why it gives no result.
struct Entry {
    // Stays 0 when the text cannot be read, so a 0 here may be a typed 0 or a failed read; only an
    // empty why tells that it may be used.
    float value = 0;
    std::string why;
};

// A result, or why there is none.
struct Result {
    // Work fills exactly one of the two: a value with an empty why, or no value and a reason.
    std::optional<float> value;
    std::string why;
};

// The first reason among the entries, or among the checks made of them.
std::string FirstWhy(std::initializer_list<std::string> reasons) {
    // The order of the list is the order of priority, so callers put the inputs of an earlier step
    // first.
    for (const std::string& why : reasons)
        if (!why.empty())
            return why;
    return {};
}

// A result too large for single precision is a reason like any other, told in the hint.
Result Work(const std::string& why, const std::function<float()>& step) {
    // With a reason given, the step is not run at all. The steps below rely on this: they
    // dereference optionals that are empty in just those cases.
    if (!why.empty())
        return {std::nullopt, why};
    try {
        return {step(), {}};
    } catch (const EMathError&) {
        return {std::nullopt, "the result is too large"};
    }
}

// A new result, or why there is none, is told to a screen reader as the dose is.
void Show(TEdit* field, const Result& result, const std::function<std::string()>& hint) {
    const std::string text = result.value ? ResultText(*result.value) : std::string();
    // The hint is built only where there is a value, since the callers' lambdas dereference it.
    const std::string told = result.value ? hint() : "No result: " + result.why + ".";
    // Compared before the field is overwritten. Without a result the text is empty both before and
    // after, so only the hint shows that the reason has changed.
    const bool changed = field->Text() != text || (!result.value && field->Hint() != told);
    field->SetText(text);
    field->SetHint(told);
    if (changed)
        Announce(field, result.value ? text : told);
}

std::string FullValue(float value) {
    return FloatToStr(static_cast<double>(value));
}

} // namespace

void TForm1::CalculateInfusion(TObject*) {
    // NoCriConcentration counts on this early exit while it empties the concentration.
    if (Initialising)
        return;
    const auto read = [this](TEdit* field, const std::string& name) {
        Entry entry;
        try {
            // An empty field reads as 0 and gets no reason here; whether 0 is acceptable is
            // decided for each result further down.
            entry.value = ReadEntry(field);
            if (entry.value < 0)
                entry.why = name + " is negative";
        } catch (const EConvertError&) {
            entry.why = name + " is not a number";
        } catch (const EMathError&) {
            entry.why = name + " is too large";
        }
        return entry;
    };
    Entry weight;
    try {
        const std::optional<float> read = ReadWeight();
        // The 0 for a negative weight is only a filler: the reason set next keeps every step from
        // using it.
        weight.value = read.value_or(0);
        if (!read)
            weight.why = "the weight is negative";
    } catch (const EConvertError&) {
        weight.why = "the weight is not a number";
    } catch (const EMathError&) {
        weight.why = "the weight is too large";
    }
    const Entry rate = read(CriRateEdit, "the rate");
    const Entry mgPerMl = read(CriConcEdit, "the concentration");
    const Entry bag = read(CriBagEdit, "the bag");
    const Entry fluid = read(CriFluidRateEdit, "the fluid rate");
    const std::optional<RateUnit> unit = RateUnitNamed(CriUnitBox->Text());

    // With a negative weight and an unreadable rate, the hint names the weight. The unit is
    // dereferenced only once its own check has passed.
    const Result mgPerHour = Work(FirstWhy({weight.why, rate.why, unit ? "" : "no unit is chosen"}),
                                  [&] { return MgPerHour(rate.value, *unit, weight.value); });
    // Starts with the reason of the mg/h, so a failure there carries over to both results below.
    // The entry's own reason must come before the test for 0: an unreadable concentration also has
    // the value 0 and would be reported as such.
    const std::string concentrationWhy =
        FirstWhy({mgPerHour.why, mgPerMl.why,
                  mgPerMl.value == 0 ? "the concentration is 0" : std::string()});
    // Needs neither bag nor fluid rate, so it still shows a result while those two are wrong.
    const Result undiluted =
        Work(concentrationWhy, [&] { return UndilutedRate(*mgPerHour.value, mgPerMl.value); });
    // Builds on concentrationWhy and not on undiluted.why, so an undiluted rate that is too large
    // does not by itself withhold this result.
    const Result toAdd =
        Work(FirstWhy({concentrationWhy, bag.why, fluid.why,
                       fluid.value == 0 ? "the fluid rate is 0" : std::string()}),
             [&] { return MlToAdd(*mgPerHour.value, bag.value, fluid.value, mgPerMl.value); });

    Show(CriMgPerHourEdit, mgPerHour, [&] { return FullValue(*mgPerHour.value); });
    Show(CriDrugRateEdit, undiluted, [&] { return FullValue(*undiluted.value); });
    // The sum with the fields as typed and the mg/h as worked out, so that it can be checked.
    Show(CriAddEdit, toAdd, [&] {
        // For example, 12 mg/h × 500 ml ÷ 60 ml/h ÷ 10 mg/ml = 10 ml: the bag runs for 500 ÷ 60
        // hours, in which 100 mg are due, and these are 10 ml of the drug.
        return FullValue(*mgPerHour.value) + " mg/h × " + Trim(CriBagEdit->Text()) + " ml ÷ " +
               Trim(CriFluidRateEdit->Text()) + " ml/h ÷ " + Trim(CriConcEdit->Text()) +
               " mg/ml = " + FullValue(*toAdd.value) + " ml";
    });

    // Dropped first, so that a failed calculation leaves nothing to print. The new report copies
    // the result fields' texts and so has to follow the Show calls.
    lastInfusion.reset();
    if (mgPerHour.value && undiluted.value && toAdd.value)
        lastInfusion = InfusionReport{Trim(CriDrugBox->Text()),
                                      Trim(CriRateEdit->Text()),
                                      CriUnitBox->Text(),
                                      weight.value,
                                      Trim(CriConcEdit->Text()),
                                      Trim(CriBagEdit->Text()),
                                      Trim(CriFluidRateEdit->Text()),
                                      CriMgPerHourEdit->Text(),
                                      CriDrugRateEdit->Text(),
                                      CriAddEdit->Text()};
}

// A name in more than one list carries its page's caption, so that each item is one drug.
void TForm1::FillCriDrugBox() {
    std::vector<std::pair<size_t, std::string>> drugs;
    // Several records of one name in one category make one item; the same name in another category
    // is a drug of its own.
    std::set<std::pair<size_t, std::string>> seen;
    std::map<std::string, int> lists;
    for (const DrugPage& page : DrugPages) {
        const TStrings* items = page.list->Items;
        for (int i = 0; i < items->Count(); ++i) {
            std::pair<size_t, std::string> drug{page.category, items->Strings(i)};
            if (!seen.insert(drug).second)
                continue;
            // Repeats within a category have been skipped by now, so this counts categories, not
            // records. It must come before the move below, which empties the name.
            ++lists[drug.second];
            drugs.push_back(std::move(drug));
        }
    }
    // A second pass, because whether a name needs its caption is known only after all the pages
    // have been counted.
    std::vector<std::string> names;
    names.reserve(drugs.size());
    for (const auto& [category, name] : drugs)
        names.push_back(lists[name] > 1
                            ? name + " (" +
                                  PageControl->Pages(static_cast<int>(category))->Caption() + ")"
                            : name);
    // Must keep the order of the box's items: CriDrugBoxChange finds the drug by the item's index,
    // as the text shown may carry a caption.
    criDrugs = std::move(drugs);
    CriDrugBox->SetItems(names);
}

void TForm1::CriDrugBoxChange(TObject*) {
    // A name that is no item of the list skips the look-up and keeps the concentration as it
    // stands.
    const int item = CriDrugBox->ItemIndex();
    if (item >= 0 && static_cast<size_t>(item) < criDrugs.size()) {
        const auto& [category, name] = criDrugs[static_cast<size_t>(item)];
        if (const std::string why = ShowCriConcentration(category, name); !why.empty()) {
            // Clears the old results before the message opens. The return then skips the
            // calculation, which would read the emptied concentration as 0 and replace the hint
            // that names the drug.
            NoCriConcentration(name);
            ShowMessage(why);
            return;
        }
    }
    // Also needed where the concentration did not change, since the report holds the drug's name.
    CalculateInfusion(this);
}

// Reading is all a look-up does, so a read-only data file still gives its values.
std::string TForm1::ShowCriConcentration(size_t category, const std::string& name) {
    // Reads the file anew instead of using lastReading, so the value is the one stored now. Each
    // failure returns before the field or criConcentration is touched.
    RateFile file;
    if (!file.Read(DataFileName))
        return "The concentration of " + name + " cannot be read: " + file.Error() + ".";
    const auto records = file.RecordsOf(category, name);
    if (records.empty())
        return name + " is no longer in the data file " + DataFileName + ".";
    // An incomplete record is passed over for a later complete one of the same name.
    const auto found = std::find_if(records.begin(), records.end(),
                                    [](const RateRecord& record) { return record.Complete(); });
    if (found == records.end())
        return "The record of " + name + " in " + DataFileName + " is incomplete.";
    CriConcEdit->SetText(RateFormat::LocalValue(found->mgPerMlLine));
    // Keeps the text as the field gives it back, which FollowCriConcentration compares to tell
    // whether the user has typed over it.
    criConcentration = CriConcentration{category, name, CriConcEdit->Text()};
    return {};
}

// No concentration is known, and no result stands on one.
void TForm1::NoCriConcentration(const std::string& name) {
    criConcentration.reset();
    {
        // Holds the flag to the end of this block, so that a calculation started by the change
        // returns at once and does not turn the emptied field into "0".
        const InitialisingGuard quiet(Initialising);
        CriConcEdit->SetText("");
    }
    for (TEdit* result : {CriMgPerHourEdit, CriDrugRateEdit, CriAddEdit}) {
        result->SetText("");
        result->SetHint("No result: the concentration of " + name + " cannot be read.");
    }
    lastInfusion.reset();
}

// The concentration taken from the data file follows its record, unless it was typed over.
void TForm1::FollowCriConcentration() {
    // Once typed over, the link to the record is dropped, and later changes in the file leave the
    // field alone. Typing the very same text again keeps the link.
    if (!criConcentration || CriConcEdit->Text() != criConcentration->text)
        return criConcentration.reset();
    // A copy, because the look-up replaces criConcentration and a failure resets it, while the old
    // name and text are still needed below.
    const CriConcentration shown = *criConcentration;
    if (const std::string why = ShowCriConcentration(shown.category, shown.name); !why.empty()) {
        NoCriConcentration(shown.name);
        return ShowMessage(why);
    }
    if (CriConcEdit->Text() != shown.text)
        ShowMessage("The stored concentration of " + shown.name + " was changed in the data file " +
                    DataFileName + ": the CRI page now shows " + CriConcEdit->Text() + " mg/ml.");
}

// The drug and its concentration were of another data file.
void TForm1::ForgetCriDrug() {
    // A concentration with no link to a record belongs to no data file, so the page stays as it
    // is.
    if (!criConcentration)
        return;
    // Copied, since NoCriConcentration resets the object that holds this name before it uses the
    // name in the hints.
    const std::string name = criConcentration->name;
    CriDrugBox->SetText("");
    NoCriConcentration(name);
}

std::optional<TForm1::Printout> TForm1::InfusionReportLines() {
    if (!lastInfusion) {
        ShowMessage("Nothing to print: the CRI page shows no infusion worked out.");
        return std::nullopt;
    }
    Printout printout;
    printout.lines = ReportLines(*lastInfusion);
    // The weight the results were worked out with, not a new reading of the fields.
    printout.weight = lastInfusion->weight;
    using namespace JournalFormat;
    JournalRow& row = printout.record;
    row[Page] = CriTab->Caption();
    // A listed name may hold bytes that are no UTF-8, as it comes from the data file unchanged.
    row[Drug] = ToUtf8(lastInfusion->drug.empty() ? "(no drug named)" : lastInfusion->drug);
    // Its rate is per kg and time, in the unit chosen: a microgram is no milligram.
    row[MgPerKg] = lastInfusion->rate + " " + lastInfusion->unit;
    row[MgPerMl] = lastInfusion->mgPerMl;
    // Qualified because the form has a member Dose, which would otherwise be found before the
    // journal's column.
    row[JournalFormat::Dose] =
        lastInfusion->mgPerHour + " mg/h: " + lastInfusion->undilutedMlPerHour +
        " ml/h undiluted, or " + lastInfusion->mlToAdd + " ml added to a " + lastInfusion->bagMl +
        " ml bag at " + lastInfusion->fluidMlPerHour + " ml/h";
    return printout;
}
