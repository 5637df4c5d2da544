// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/ratefile.h"
#include "mainform/ranges.h"
#include "platform/sysutils.h"

// Builds the main window and brings it to its starting state. The constructor creates the dialogs
// and the file watch, sets up the widgets, ties event names to methods through Published, and ends
// in InitialiseForm. That fills the page tables, resets the fields, loads the drug lists and
// starts following the data file. Events are bound before the fields are first written, so that
// work runs under the Initialising flag.
TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner)
    : TForm(owner), OpenDialog(new TOpenDialog(this)), PrintDialog1(new TPrintDialog(this)),
      DataFileWatch(new TFileWatch(this)), doseRanges(std::make_unique<DoseRangeState>()) {
    OpenDialog->setObjectName("OpenDialog");
    PrintDialog1->setObjectName("PrintDialog1");
    setupUi(this);
    BindEvents(Published());
    Application->HelpFile = "PellarinHelp.HLP";
    InitialiseForm();
}

// Defined here because unique_ptr needs the whole DoseRangeState to delete it, and the header only
// declares that type.
TForm1::~TForm1() = default;

TForm::PublishedMethods TForm1::Published() {
    // Captures the method pointer by value, since the handlers are called long after Published has
    // returned.
    const auto notify = [this](void (TForm1::*method)(TObject*)) -> TEventHandler {
        return TNotifyEvent([this, method](TObject* sender) { (this->*method)(sender); });
    };
    return {
        {"PageControlChange", notify(&TForm1::PageControlChange)},
        {"KilosEditChange", notify(&TForm1::KilosEditChange)},
        {"GramsEditChange", notify(&TForm1::GramsEditChange)},
        {"GetRates", notify(&TForm1::GetRates)},
        {"ListDblClick", notify(&TForm1::ListDblClick)},
        {"ListMouseDown",
         TMouseEvent([this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
             ListMouseDown(sender, button, shift, x, y);
         })},
        {"ListKeyDown", TKeyEvent([this](TObject* sender, int& key, TShiftState shift) {
             // The key goes on by reference, so a change ListKeyDown makes to it reaches the
             // caller.
             ListKeyDown(sender, key, shift);
         })},
        {"AddToListButtonClick", notify(&TForm1::AddToListButtonClick)},
        {"CalculateDose", notify(&TForm1::CalculateDose)},
        {"RadioButton1Click", notify(&TForm1::RadioButton1Click)},
        {"RadioButton2Click", notify(&TForm1::RadioButton2Click)},
        {"RadioButton3Click", notify(&TForm1::RadioButton3Click)},
        {"RadioButton4Click", notify(&TForm1::RadioButton4Click)},
        {"RadioButton5Click", notify(&TForm1::RadioButton5Click)},
        {"BagBoxChange", notify(&TForm1::BagBoxChange)},
        {"FluidBoxChange", notify(&TForm1::FluidBoxChange)},
        {"Per500mlEditChange", notify(&TForm1::Per500mlEditChange)},
        {"CriDrugBoxChange", notify(&TForm1::CriDrugBoxChange)},
        {"CalculateInfusion", notify(&TForm1::CalculateInfusion)},
        {"Help1Click", notify(&TForm1::Help1Click)},
        {"DataFile1Click", notify(&TForm1::DataFile1Click)},
        {"Print1Click", notify(&TForm1::Print1Click)},
        {"SpeciesBoxChange", notify(&TForm1::SpeciesBoxChange)},
        {"ShowDoseButtonClick", notify(&TForm1::ShowDoseButtonClick)},
        {"FindEditChange", notify(&TForm1::FindEditChange)},
        {"DoseRanges1Click", notify(&TForm1::DoseRanges1Click)},
        {"NewPatient1Click", notify(&TForm1::NewPatient1Click)},
        {"NewPatientButtonClick", notify(&TForm1::NewPatientButtonClick)},
        {"Journal1Click", notify(&TForm1::Journal1Click)},
        {"EarlierLists1Click", notify(&TForm1::EarlierLists1Click)},
    };
}

void TForm1::InitialiseForm() {
    const InitialisingGuard initialising(Initialising);

    // The order is the data file's numbering: index 1 ties AntibioticList to Headers[1] and
    // category 1. Swapping two lists would pair each with the other's records.
    TListBox* const lists[] = {AnalgesicList, AntibioticList, PremedList,
                               SedativeList,  SteroidList,    NonSteroidList};
    for (size_t category = 0; category < DrugPages.size(); ++category)
        DrugPages[category] = {lists[category], RateFormat::Headers[category], category};
    pageReports = {{CriTab, &TForm1::InfusionReportLines},
                   {PotassiumTab, &TForm1::SupplementReportLines}};

    ResetFields();
    PageControl->SetActivePageIndex(0);
    LocateDataFile();
    LoadDrugLists();
    FollowDoseRanges();
    // Set before the watch is given its file name, so a change seen from then on has a handler to
    // go to.
    DataFileWatch->OnChange = [this](TObject*) { ReloadDrugLists(); };
    DataFileWatch->SetFileName(DataFileName);
    // Reads the 500 that ResetFields wrote, so the number and the field start out equal.
    BagSize = StrToInt(BagSizeEdit->Text());
    RichEdit1->SetVisible(false);
    Print1->setEnabled(true);
    RichEdit1->Clear();
}

void TForm1::ResetFields() {
    KilosEdit->SetText("0");
    GramsEdit->SetText("0");
    MgPerKgEdit->SetText("0");
    MgPerMlEdit->SetText("0");
    NewDrug->SetText("");
    Dose->SetText("");
    Dose->SetHint("All decimal places.");
    RadioButton1->SetChecked(true);
    // Called directly, so its effects don't depend on SetChecked raising a click.
    RadioButton1Click(this);
    mlsPerHrEdit->SetText("");
    BagSizeEdit->SetText(IntToStr(500));
    // The bag size must be written first, as it is read back here. solutionEdit keeps its own
    // text, which must be a whole number or StrToInt throws: 20 there would give a total of 520
    // ml.
    const int total = StrToInt(solutionEdit->Text()) + StrToInt(BagSizeEdit->Text());
    TotVolText->SetCaption("Total volume " + IntToStr(total) + " ml");
}

void TForm1::Help1Click(TObject*) {
    Application->HelpContext(0);
}
