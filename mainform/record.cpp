// SPDX-License-Identifier: GPL-3.0-or-later
// The patient a report is for, and what is kept on record beside the data file: the journal of
// every print and change, and the drug list's earlier versions.
#include "mainform/Mainform.h"

#include "drugs/history.h"
#include "drugs/journal.h"
#include "platform/stamp.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"
#include "platform/viewdialog.h"

#include <algorithm>

namespace {

// Ties a printed report to its patient in the journal, empties the window for the next patient,
// and shows the journal and the earlier drug lists, one of which can be put back. PutPrintOnRecord
// remembers the weight and drug just printed in lastPatient; MarkWeightOfLastPatient uses them to
// question a weight left standing, and NewPatient forgets them. Failures to write a record are
// told apart from failures of the print or change itself, which may have succeeded.
const std::string NoWeightYet = "no weight is typed for the new patient";
// The journal grows for years: its newest lines are what anyone looks for.
constexpr size_t JournalLinesShown = 10000;

// "/a/b.txt" gives "/a" and "b.txt" gives ".". "/b.txt" needs its own case, since cutting at
// position 0 would leave an empty name instead of "/".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Gives -1 where no title matches exactly, so a caller must test the result before using it as an
// index.
int ColumnTitled(const std::vector<std::string>& titles, std::string_view title) {
    const auto at = std::find(titles.begin(), titles.end(), title);
    return at == titles.end() ? -1 : static_cast<int>(at - titles.begin());
}

} // namespace

// The time and user come from the stamp, not from the clock, so a report and a journal row given
// the same stamp agree.
PatientReport TForm1::PatientOf(float weight, const Stamp& stamp) const {
    return {Trim(PatientEdit->Text()), Trim(OwnerEdit->Text()),
            ChosenSpecies(),           weight,
            stamp.shownTime,           stamp.user};
}

void TForm1::PutPrintOnRecord(const Printout& printout, const PatientReport& patient,
                              const Stamp& stamp) {
    using namespace JournalFormat;
    // The row starts as the printout's own record; the stamp and the patient are then written over
    // their columns.
    JournalRow row = printout.record;
    row[Time] = stamp.time;
    row[Workstation] = stamp.workstation;
    row[User] = stamp.user;
    row[Event] = "Printed";
    row[Patient] = ToUtf8(patient.patient);
    row[Owner] = ToUtf8(patient.owner);
    row[Species] = ToUtf8(patient.species);
    // The weight is the one the printout carries, not what the field may hold by now.
    row[WeightKg] = FormatFloat("##0.###", printout.weight);
    // What the next patient's dose may still be worked out from.
    lastPatient = LastPatient{KilosEdit->Text(), GramsEdit->Text(), printout.drug};
    // The journal lies beside the data file: none is made beside a file that is not there.
    std::string error, lockLeft;
    // A missing journal does not undo the print: lastPatient is already set above, and the user is
    // told only that the record failed.
    if (DataFileName.empty())
        error = "no data file was chosen, and the journal lies beside it";
    else if (!FileExists(DataFileName))
        error = "the data file " + DataFileName + " is not there, and the journal lies beside it";
    else
        PutOnRecord(DataFileName, {row}, error, lockLeft);
    // This is separate from the error, because a row can be written and its lock file still be
    // left behind.
    TellLockLeft(lockLeft);
    if (!error.empty())
        ShowMessage("The report was printed, but it is not in the journal: " + error + ".");
}

void TForm1::MarkWeightOfLastPatient(const std::string& drug) {
    if (!lastPatient)
        return;
    // The fields are compared as text, so "4" changed to "4.0" counts as a new weight. Once
    // forgotten, the old weight is not questioned again until another print, even if it is typed
    // back.
    if (lastPatient->kilos != KilosEdit->Text() || lastPatient->grams != GramsEdit->Text()) {
        lastPatient.reset();
        return;
    }
    // Another drug at an unchanged weight suggests a new patient; the same drug does not. The
    // words are added to the present hint, so the hint must be written anew before each call or
    // they would pile up.
    if (drug != lastPatient->drug)
        Dose->SetHint(Dose->Hint() + " (weight of the last patient?)");
}

void TForm1::NewPatient() {
    PatientEdit->SetText("");
    OwnerEdit->SetText("");
    lastPatient.reset();
    {
        // Nothing is worked out from the empty fields: the next patient's weight comes first.
        const InitialisingGuard quiet(Initialising);
        KilosEdit->SetText("");
        GramsEdit->SetText("");
        // Index 0 is the "(any)" that ReadDoseRanges puts first.
        SpeciesBox->SetItemIndex(0);
    }
    ForgetDoseRange();
    // As no calculation ran on the emptied fields, the results must be cleared by hand, or the
    // last patient's dose would stay in sight.
    ShowNoResult(Dose, NoWeightYet);
    ShowNoResult(mlsPerHrEdit, NoWeightYet);
    // The kept supplement goes with the field that showed it, as lastInfusion does below, so no
    // result of the last patient outlives its display.
    lastSupplement.reset();
    for (TEdit* result : {CriMgPerHourEdit, CriDrugRateEdit, CriAddEdit}) {
        result->SetText("");
        result->SetHint("No result: " + NoWeightYet + ".");
    }
    lastInfusion.reset();
    PatientEdit->setFocus();
}

void TForm1::NewPatient1Click(TObject*) {
    NewPatient();
}

void TForm1::NewPatientButtonClick(TObject*) {
    NewPatient();
}

// Whatever came of it, a lock file left behind keeps the other copies out for a while.
void TForm1::TellLockLeft(const std::string& lockLeft) {
    // The text passed in continues a sentence that opens with the program's name, so it has to
    // begin with a verb. The same holds for the note below.
    if (!lockLeft.empty())
        ShowMessage("Pellarin " + lockLeft +
                    ". Other copies of Pellarin cannot change the data file until the lock is "
                    "30 seconds old.");
}

void TForm1::TellNotOnRecord(const std::string& note) {
    if (!note.empty())
        ShowMessage("The change was made, but Pellarin " + note + ".");
}

void TForm1::Journal1Click(TObject*) {
    if (DataFileName.empty()) {
        ShowMessage("No data file was chosen, so there is no journal: it lies beside the data "
                    "file.");
        return;
    }
    JournalReading journal;
    std::string error;
    if (!ReadJournal(DataFileName, journal, error)) {
        ShowMessage("The journal cannot be shown: Pellarin " + error + ".");
        return;
    }
    const std::string path = JournalFormat::PathBeside(DataFileName);
    // Taking the smaller number keeps the reverse range below inside the journal when it has fewer
    // lines than the limit.
    const size_t shown = std::min(journal.rows.size(), JournalLinesShown);
    std::vector<std::vector<std::string>> rows(journal.rows.rbegin(),
                                               journal.rows.rbegin() + static_cast<long>(shown));
    std::string caption = "Every report printed and every change of the drug list, the newest "
                          "first, as the journal " +
                          path + " holds them";
    if (journal.rows.empty())
        caption = "Nothing is on record yet: the journal " + path +
                  " will hold every report printed and every change of the drug list";
    else if (shown < journal.rows.size())
        caption += " (the newest " + IntToStr(static_cast<long long>(shown)) + " of its " +
                   IntToStr(static_cast<long long>(journal.rows.size())) + " lines)";
    TViewDialog dialog("Journal", caption + ".", journal.titles);
    dialog.SetRows(rows);
    std::vector<size_t> found;
    // The columns are looked up in the titles the journal itself came with. One that is missing is
    // left out of the search, and the other still works.
    for (const std::string_view title : {JournalFormat::Titles[JournalFormat::Patient],
                                         JournalFormat::Titles[JournalFormat::Drug]})
        if (const int column = ColumnTitled(journal.titles, title); column >= 0)
            found.push_back(static_cast<size_t>(column));
    dialog.SetFilter("&Find a patient or a drug:", found);
    const std::string folder = FolderOf(path);
    // The selected row does not matter here, so the button's argument goes unused.
    dialog.AddButton("&Open folder", "OpenFolderButton", [folder](int) {
        if (!OpenFolder(folder))
            ShowMessage("The folder " + folder + " could not be opened: no file manager answered.");
    });
    dialog.Execute();
}

void TForm1::EarlierLists1Click(TObject*) {
    const std::string folder = HistoryFormat::FolderBeside(DataFileName);
    const std::vector<KeptVersion> versions = KeptVersions(DataFileName);
    if (DataFileName.empty() || versions.empty()) {
        ShowMessage("No earlier drug list is kept yet. Before each change of the drug list, "
                    "Pellarin keeps the list as it was in " +
                    folder + ".");
        return;
    }
    // changes and versions run in step: one index picks both the description and the version it
    // belongs to.
    const std::vector<std::string> changes = WhatEachChanged(DataFileName, versions);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < versions.size(); ++i)
        rows.push_back({ShownTime(versions[i].ms), changes[i]});
    TViewDialog dialog("Earlier drug lists",
                       "The drug list as it was before each of the last changes, the newest "
                       "first, kept in " +
                           folder +
                           ". Restore puts the one selected back in place of the list in use; "
                           "that one is kept in its turn, so a restore can be undone too.",
                       {"Changed at", "What the change did"});
    dialog.SetRows(rows);
    dialog.AddChooseButton("&Restore...", "RestoreButton");
    const int chosen = dialog.Execute();
    // A negative number means that nothing was chosen. Any other is an index into versions,
    // because the rows were added in that order.
    if (chosen < 0)
        return;
    const KeptVersion& version = versions[static_cast<size_t>(chosen)];
    const std::string time = ShownTime(version.ms);
    // Cancel is the default, so pressing Return by habit does not replace the list in use.
    if (MessageDlg("Put back the drug list as it was before " + time +
                       ", undoing this change and every later one?\n" +
                       changes[static_cast<size_t>(chosen)] +
                       "\nThe list in use now is kept among the earlier lists.",
                   TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, mbCancel) != mrOk)
        return;
    const RestoreResult result = RestoreVersion(DataFileName, version);
    // The restore writes the data file, and the watch must not take that for a change from
    // outside. It is acknowledged before any message is shown; the lists are reloaded at the end.
    DataFileWatch->Acknowledge();
    // A lock left behind matters to other copies whether or not the list was put back, so it is
    // told before the result is looked at.
    TellLockLeft(result.lockLeft);
    if (!result.restored) {
        ShowMessage("The drug list as it was before " + time +
                    " was not put back: " + result.error + ".");
        return;
    }
    // The list is back in place at this point; a note means only that something about the record
    // went wrong, so the reload goes ahead.
    TellNotOnRecord(result.note);
    ReloadDrugLists();
}
