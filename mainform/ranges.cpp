// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/ranges.h"

#include "drugs/ratefile.h"
#include "platform/findedit.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/tabledialog.h"
#include "platform/textfile.h"

#include <algorithm>

namespace {

// Reads a table of dose ranges from a file beside the data file, holds each worked dose against
// it, and lets the user edit one drug's rows. FollowDoseRanges has to run first, since it makes
// the file watch and sets the path that the reading and the editing use. DoseAllowed is the gate:
// it stops a dose or lets it through, and leaves in doseRanges->last what RangeLinesToPrint later
// puts on the report. A stopped dose passes through ShowDoseButtonClick, which records the user's
// consent and runs the calculation again.
const std::string AnySpecies = "(any)";
// More than this many rows that cannot be used are counted, not listed.
constexpr size_t ListedProblems = 10;

std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A rate field's number as the data file would store it, without the field rule's writes;
// none where it is no number.
std::optional<float> StoredValue(const std::string& text) {
    try {
        const float value = text.empty() ? 0.0f : ToSingle(StrToFloat(text));
        // Writing the number out and reading it back rounds it to three decimals, so 0.12345 is
        // compared as 0.123. An empty field has already become 0.
        return ToSingle(StrToFloat(RateFormat::LocalValue(FormatFloat("##0.###", value))));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// Unlike StoredValue, this neither rounds nor takes an empty text for 0; whatever StrToFloat
// refuses gives no value.
std::optional<float> LineValue(const std::string& line) {
    try {
        return ToSingle(StrToFloat(RateFormat::LocalValue(line)));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string TForm1::ChosenSpecies() const {
    const std::string species = Trim(SpeciesBox->Text());
    // The table is asked with an empty name where no species is chosen, so the words shown in the
    // box must not get past this point.
    return species == AnySpecies ? "" : species;
}

void TForm1::FollowDoseRanges() {
    DoseRangeState& state = *doseRanges;
    // The watch is made once, on the first call; later calls only point it at another file.
    if (!state.watch) {
        state.watch = new TFileWatch(this);
        state.watch->OnChange = [this](TObject*) { DoseRangesChanged(); };
    }
    const std::string path = RangeFormat::PathBeside(DataFileName);
    // Reading happens here only when the path is new. Changes inside the same file arrive through
    // the watch instead.
    if (path != state.path) {
        state.path = path;
        // With hadFile still true, a new data file without a ranges file would be told that its
        // ranges are gone.
        state.hadFile = false;
        state.toldErrors.clear();
        state.watch->SetFileName(path);
        ReadDoseRanges();
    }
    // The lists were read anew, so their rows are all in sight again.
    FindEditChange(this);
    ShowDrugRange();
}

// The message is gathered first and shown last, so that the species list and hadFile are already
// settled while the message box is open.
void TForm1::ReadDoseRanges() {
    DoseRangeState& state = *doseRanges;
    std::string message;
    if (!state.table.Read(state.path)) {
        // insert gives true in second only for a text not yet in the set, so a file that stays
        // unreadable is not reported again at each change.
        if (state.toldErrors.insert(state.table.Error()).second)
            message =
                Capitalized(state.table.Error()) + ". Doses are not checked against its ranges.";
    } else if (!state.table.Exists()) {
        // A ranges file that was never there is no news; only one that was there at the last
        // reading is reported missing.
        if (state.hadFile)
            message = "The dose ranges file " + state.path +
                      " is gone: doses are no longer checked against its ranges.";
    } else {
        state.toldErrors.clear();
        std::vector<std::string> fresh;
        for (const RangeProblem& problem : state.table.Problems()) {
            // The key leaves out what stands before the first colon and space, so a row already
            // told stays told even if that prefix has changed. The message itself still shows the
            // whole text.
            const std::string why = problem.why.substr(problem.why.find(": ") + 2);
            if (state.toldRows.insert(problem.row + "\n" + why).second)
                fresh.push_back(problem.why);
        }
        if (!fresh.empty()) {
            message = "Some rows of the dose ranges file " + state.path +
                      " cannot be used and are left out:";
            for (size_t i = 0; i < fresh.size() && i < ListedProblems; ++i)
                message += "\n" + fresh[i];
            // With 13 new problems the loop lists ten and this adds "and 3 more."
            if (fresh.size() > ListedProblems)
                message += "\nand " +
                           IntToStr(static_cast<long long>(fresh.size() - ListedProblems)) +
                           " more.";
        }
    }
    // This must follow the branches above, which still need the answer of the reading before.
    state.hadFile = state.table.Exists();
    // "(any)" has to stay the first item: NewPatient selects index 0 to mean that no species is
    // chosen.
    std::vector<std::string> species = {AnySpecies};
    for (std::string& named : state.table.AllSpecies())
        species.push_back(std::move(named));
    SpeciesBox->SetItems(species);
    if (!message.empty())
        ShowMessage(message);
}

void TForm1::DoseRangesChanged() {
    ReadDoseRanges();
    // The dose shown is checked against the ranges as they are now.
    if (ActiveDrugPage())
        CalculateDose(this);
}

// Null has three causes: no drug page in front, no drug selected, or no row found for the drug and
// species. The first leaves the caption as it was, the other two empty it.
const DoseRange* TForm1::ShowDrugRange() {
    const std::optional<DrugPage> page = ActiveDrugPage();
    // The Potassium page greys the drug's fields, and they keep what they showed.
    if (!page || !doseRanges)
        return nullptr;
    const TListBox* list = page->list;
    const DoseRange* row = nullptr;
    if (list->ItemIndex() >= 0)
        row = doseRanges->table.Find(
            page->category, ToUtf8(list->Items->Strings(list->ItemIndex())), ChosenSpecies());
    RangeText->SetCaption(row ? RangeDescription(*row) : "");
    return row;
}

void TForm1::ForgetDoseRange() {
    if (!doseRanges)
        return;
    DoseWarning->SetCaption("");
    ShowDoseButton->SetVisible(false);
    // Only the form writes fields so: what they showed is gone.
    if (Initialising) {
        // Consent to a dose past its limit ends here when the form writes the fields. When the
        // user types, it is left to DoseAllowed, which compares the numbers itself.
        doseRanges->pastLimit.reset();
        ShowDrugRange();
    }
}

// False means that the dose was not worked out or is stopped by its range. Away from the drug
// pages there is nothing to check, and worked is handed back unchanged.
bool TForm1::DoseAllowed(bool worked, float mgPerKg, float mgPerMl, float weight) {
    DoseRangeState& state = *doseRanges;
    const std::optional<DrugPage> page = ActiveDrugPage();
    const DoseRange* row = ShowDrugRange();
    if (!page)
        return worked;
    if (!worked) {
        // A failed calculation also ends the consent, so typing the same numbers again is stopped
        // again.
        state.pastLimit.reset();
        return false;
    }
    const TListBox* list = page->list;
    const std::string drug = list->ItemIndex() >= 0 ? list->Items->Strings(list->ItemIndex()) : "";
    DoseRangeState::Checked checked;
    checked.drug = drug;
    checked.species = Trim(SpeciesBox->Text());
    if (row) {
        const RangeCheck check = CheckDose(*row, ToUtf8(drug), mgPerKg, weight);
        const DoseRangeState::Inputs inputs{page->category, drug,    SpeciesBox->Text(),
                                            mgPerKg,        mgPerMl, weight};
        // Consent holds for exactly one set of inputs: a weight going from 4 to 4.1 ends it. This
        // must come before the test below, or consent to one dose would let the next one through.
        if (state.pastLimit && !(*state.pastLimit == inputs))
            state.pastLimit.reset();
        if (check.Stops() && !state.pastLimit) {
            state.stopped = inputs;
            // Dose's hint and its announcement say why; the warning shows it beside.
            ShowNoResult(Dose, check.text.substr(0, check.text.size() - 1));
            DoseWarning->SetCaption(check.text, false);
            ShowDoseButton->SetVisible(true);
            // Returning here leaves state.last alone, so it keeps describing the last dose that
            // was let through.
            return false;
        }
        // The row is copied, so the report keeps the range the dose was checked against even after
        // the table is read again.
        checked.row = *row;
        checked.reason = check.text;
        checked.outside = check.outcome != RangeCheck::Within;
        // A check that stops can reach this line only with the user's consent to these same
        // inputs.
        checked.pastLimit = check.Stops();
        checked.warning = (checked.pastLimit ? "Shown past the limit: " : "") + check.text;
    }
    DoseWarning->SetCaption(checked.warning);
    // The dose goes to the report with its range.
    state.last = std::move(checked);
    return true;
}

void TForm1::ShowDoseButtonClick(TObject* sender) {
    if (!doseRanges->stopped)
        return;
    // The recalculation finds pastLimit equal to its inputs and lets the dose through. If an input
    // has changed since the stop, DoseAllowed drops the consent and checks afresh.
    doseRanges->pastLimit = doseRanges->stopped;
    CalculateDose(sender);
    Dose->setFocus();
}

void TForm1::SpeciesBoxChange(TObject* sender) {
    if (ActiveDrugPage())
        CalculateDose(sender);
}

void TForm1::FindEditChange(TObject*) {
    // Every drug list is filtered, not just the one in front, so the search still holds when the
    // user changes pages.
    for (const DrugPage& page : DrugPages)
        ShowOnlyMatching(page.list, FindEdit->Text());
}

// Adds the new values to the question and returns the button it should default to, or an empty one
// where nothing calls for caution. Without a ranges file the question stays as it was.
TMsgDlgBtn TForm1::CheckNewRates(std::string& question, const RateRecord& record) {
    if (!doseRanges->table.Exists())
        return TMsgDlgBtn{};
    const std::optional<float> mgPerKg = StoredValue(MgPerKgEdit->Text());
    const std::optional<float> mgPerMl = StoredValue(MgPerMlEdit->Text());
    // Shows the number as it would be stored, or the raw text where it is no number, so the user
    // sees what was typed.
    const auto shown = [](const std::optional<float>& value, TEdit* field) {
        return value ? FormatFloat("##0.###", *value) : field->Text();
    };
    question += "\n\nNew values:\nMg. per Kg.\n" + shown(mgPerKg, MgPerKgEdit) +
                "\nConcentration:\n" + shown(mgPerMl, MgPerMlEdit);
    std::string jumps;
    const std::optional<float> storedKg = LineValue(record.mgPerKgLine);
    const std::optional<float> storedMl = LineValue(record.mgPerMlLine);
    // A change can be measured only between two numbers; where either is missing, that rate is
    // passed over.
    if (mgPerKg && storedKg)
        if (const std::string jump = TenfoldChange("mg/kg", *storedKg, *mgPerKg); !jump.empty())
            jumps += "\n" + jump;
    if (mgPerMl && storedMl)
        if (const std::string jump = TenfoldChange("mg/ml", *storedMl, *mgPerMl); !jump.empty())
            jumps += "\n" + jump;
    if (jumps.empty())
        return TMsgDlgBtn{};
    question += "\n" + jumps;
    // A slip of a decimal point is what this catches: Return must not store it.
    return mbCancel;
}

// True lets the drug be stored: nothing was outside, there was nothing to compare, or the user
// agreed.
bool TForm1::NewDrugInRange(const DrugPage& page, const std::string& name) {
    const std::optional<float> mgPerKg = StoredValue(MgPerKgEdit->Text());
    if (!doseRanges->table.Exists() || !mgPerKg)
        return true;
    std::string outside;
    // The rows of every species are tried, so one species whose range does not fit is enough to
    // ask.
    for (const DoseRange* row : doseRanges->table.RowsOf(page.category, ToUtf8(name))) {
        // No patient is involved when a rate is stored, so the weight is given as 0.
        const RangeCheck check = CheckDose(*row, ToUtf8(name), *mgPerKg, 0);
        // A Never row speaks against the drug whatever the number, so it says nothing about a
        // mistyped rate.
        if (check.outcome != RangeCheck::Within && check.outcome != RangeCheck::Never)
            outside += "\n" + check.text;
    }
    if (outside.empty())
        return true;
    const std::string question = name + " is new in the " + PageControl->ActivePage()->Caption() +
                                 " list, and its mg/kg, " + FormatFloat("##0.###", *mgPerKg) +
                                 ", is outside its ranges:" + outside + "\nStore it all the same?";
    return MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, mbCancel) == mrOk;
}

// An empty list and no list differ: the first prints the report without range lines, the second
// means that the user chose not to print.
std::optional<std::vector<std::string>> TForm1::RangeLinesToPrint() {
    const DoseRangeState::Checked& last = doseRanges->last;
    if (!last.row)
        return std::vector<std::string>{};
    if (last.outside) {
        const std::string question =
            "The dose of " + last.drug +
            (last.pastLimit ? " was shown past its limit: " + last.reason
                            : " is outside its usual range: " + last.reason + ".") +
            "\nPrint it all the same?";
        if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, mbCancel) != mrOk)
            return std::nullopt;
    }
    // The species is the one saved with the dose, not what the box shows now, so the report
    // matches the check that was made.
    return RangeReportLines(last.species == AnySpecies ? "" : last.species, *last.row,
                            last.warning);
}

void TForm1::DoseRanges1Click(TObject*) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page || page->list->ItemIndex() < 0) {
        ShowMessage("Select a drug in one of the drug lists first: Dose ranges... edits the "
                    "ranges of the selected drug.");
        return;
    }
    const std::string name = page->list->Items->Strings(page->list->ItemIndex());
    const std::string notStored = "The dose ranges of " + name + " were not stored: ";
    // The name "fail" stands for no data file chosen, unless a file of that name really exists.
    if (DataFileName == "fail" && !FileExists(DataFileName)) {
        ShowMessage(notStored + "no data file was chosen when Pellarin started.");
        return;
    }
    // The editor works on its own reading of the file, so Cancel leaves the table used for
    // checking untouched.
    RangeTable table;
    if (!table.Read(doseRanges->path)) {
        ShowMessage("The dose ranges of " + name + " cannot be edited: " + table.Error() + ".");
        return;
    }
    std::vector<TTableDialog::Row> rows;
    // Each row carries its origin through the dialog as a tag, and it comes back below for
    // StoreRanges.
    for (const RangeCells& cells : table.CellsOf(page->category, ToUtf8(name)))
        rows.push_back({{cells.cells.begin(), cells.cells.end()}, cells.origin});
    // The columns begin at Species; those before it are left out, since the category and drug are
    // fixed by the selection.
    const std::vector<std::string> columns(RangeFormat::Titles.begin() + RangeFormat::Species,
                                           RangeFormat::Titles.end());
    TTableDialog dialog("Dose ranges",
                        "The dose ranges of " + name + " in the " +
                            PageControl->ActivePage()->Caption() +
                            " list, a row for each species; a row without a species serves "
                            "every other. A dose outside Lowest to Highest mg/kg warns; one above "
                            "Limit mg/kg or Most mg, or of a drug with Never yes, is stopped.",
                        columns);
    dialog.SetRows(rows);
    std::vector<RangeCells> edited;
    // The rows are set once, before the loop. Setting them on each turn would put the old rows
    // back over the user's corrections.
    for (;;) {
        if (!dialog.Execute())
            return;
        // Without this, a second attempt would add its rows to those already refused.
        edited.clear();
        for (const TTableDialog::Row& row : dialog.Rows()) {
            RangeCells cells;
            // The smaller count keeps the copy inside both rows: surplus cells are dropped, and
            // missing ones stay as they were made.
            std::copy_n(row.cells.begin(), std::min(row.cells.size(), cells.cells.size()),
                        cells.cells.begin());
            cells.origin = row.tag;
            edited.push_back(std::move(cells));
        }
        const std::vector<std::string> problems = EditorProblems(edited);
        if (problems.empty())
            break;
        std::string message = "The dose ranges of " + name + " cannot be stored as they are:";
        for (const std::string& problem : problems)
            message += "\n" + problem;
        ShowMessage(message + "\nCorrect them, or Cancel.");
    }
    std::string error;
    const bool stored = StoreRanges(DataFileName, page->category, ToUtf8(name), edited, error);
    // The program's own write must not come back as a change from outside, so it is acknowledged
    // whether or not the storing succeeded. DoseRangesChanged is then called directly below.
    doseRanges->watch->Acknowledge();
    if (!stored) {
        ShowMessage(notStored + error + ".");
        return;
    }
    DoseRangesChanged();
}
