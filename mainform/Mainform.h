// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drugs/dosereport.h"
#include "drugs/journal.h"
#include "platform/dialogs.h"
#include "platform/filewatch.h"
#include "platform/forms.h"
#include "platform/richedit.h"

#include "ui_Mainform.h"

class RateFile;
struct DoseRange;
struct Stamp;
struct RateRecord;

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TForm1 : public TForm, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    TOpenDialog* const OpenDialog;
    TPrintDialog* const PrintDialog1;
    // Another copy may change the data file while this one runs.
    TFileWatch* const DataFileWatch;

    // Published handlers, bound by name from the form definition.
    void PageControlChange(TObject* sender);
    void KilosEditChange(TObject* sender);
    void GramsEditChange(TObject* sender);
    void GetRates(TObject* sender);
    void ListDblClick(TObject* sender);
    void ListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ListKeyDown(TObject* sender, int& key, TShiftState shift);
    void AddToListButtonClick(TObject* sender);
    void CalculateDose(TObject* sender);
    void RadioButton1Click(TObject* sender);
    void RadioButton2Click(TObject* sender);
    void RadioButton3Click(TObject* sender);
    void RadioButton4Click(TObject* sender);
    void RadioButton5Click(TObject* sender);
    void BagBoxChange(TObject* sender);
    void FluidBoxChange(TObject* sender);
    void Per500mlEditChange(TObject* sender);
    void CriDrugBoxChange(TObject* sender);
    void CalculateInfusion(TObject* sender);
    void Help1Click(TObject* sender);
    void DataFile1Click(TObject* sender);
    void Print1Click(TObject* sender);
    void SpeciesBoxChange(TObject* sender);
    void ShowDoseButtonClick(TObject* sender);
    void FindEditChange(TObject* sender);
    void DoseRanges1Click(TObject* sender);
    void NewPatient1Click(TObject* sender);
    void NewPatientButtonClick(TObject* sender);
    void Journal1Click(TObject* sender);
    void EarlierLists1Click(TObject* sender);

private:
    PublishedMethods Published();

    // Window and start-up
    void InitialiseForm();
    void ResetFields();

    // The pages in order: one for each category of drugs, then the Potassium and CRI pages.
    static constexpr size_t DrugPageCount = 6;
    // A page of one category of drugs: its list, and the header word and number its records
    // carry in the data file.
    struct DrugPage {
        TListBox* list = nullptr;
        std::string_view header;
        size_t category = 0;
    };

    // Page switching
    // The drug page in front; none on the Potassium and CRI pages.
    std::optional<DrugPage> ActiveDrugPage() const;
    void ClearRates();
    // What the weight goes to on a page that uses nothing else of the drug panel.
    void CalculateForWeight();

    // Drug-rate store
    void LocateDataFile();
    void LoadDrugLists();
    // The lists read again from the data file, each keeping its selected drug where it is
    // still there; the typed fields stay as they are. Where the file cannot be read, the lists
    // keep what it held.
    void ReloadDrugLists();
    // Tells, once for each new state of the file, the drugs listed more than once in a list.
    void TellDuplicates();
    void TellNulTail(size_t nulTail);
    // After the lists followed the file: the shown rates follow their record, as the lists'
    // reading holds it.
    void FollowShownRecord(RateFile& file);
    // The data file went or cannot be read (refusal: what it is instead of a drug list, if
    // that is why): no rates are shown, and the user is told once.
    void DataFileNotRead(const std::string& refusal);
    // Which row of its name a list's row is: 0 for the first row of that name.
    static size_t RowOfName(const TListBox* list, int index);
    // The rates of the selected row's record in a reading of the file, and the dose from them.
    void ShowRates(const DrugPage& page, RateFile& file);
    // The last reading of the data file, where the file has not changed since (its signature
    // tells); none else.
    std::shared_ptr<RateFile> HeldReading() const;
    // Tells the user why the selected drug's rates cannot be shown, and empties them.
    void RatesNotRead(const std::string& why);
    void EmptyRates();
    // The name as the list holds it, or empty where no drug was named.
    std::string AddNewDrugToList(const DrugPage& page);
    // Asks once about the record the add would overwrite: the selected row's where it is of the
    // name (alike but for case too), else the first. Its name becomes the name, and occurrence
    // its place among the records of that name; false where the user cancels.
    bool ConfirmNewDrug(const DrugPage& page, RateFile& file, std::string& name,
                        size_t& occurrence);
    void AskToDeleteSelectedDrug(const DrugPage& page);
    void DeleteSelectedDrug(const DrugPage& page);
    bool DeleteDrugFromFile(const DrugPage& page);

    // Calculations
    float ReadMgPerKg();
    float ReadMgPerMl();
    float ReadKilos();
    float ReadGrams();
    float ReadPer500ml();
    // Any numeric entry field, by the same rule.
    float ReadEntry(TEdit* field);
    // The weight in kg from its two fields; none where either is negative.
    std::optional<float> ReadWeight();
    // Empties a result field and says why in its hint and to a screen reader.
    void ShowNoResult(TEdit* result, const std::string& why);
    void CalculateDripRate(float weight);
    void SelectBand(size_t band);
    void ShowSolution();
    int FluidMmolPerLitre() const;

    // The CRI page
    // Every drug of the six lists, each with its category, in the order of CriDrugBox's items.
    void FillCriDrugBox();
    std::vector<std::pair<size_t, std::string>> criDrugs;
    // Empty where the chosen drug's concentration was shown; else why it cannot be.
    std::string ShowCriConcentration(size_t category, const std::string& name);
    void NoCriConcentration(const std::string& name);
    // After the lists followed the data file: the concentration it gave follows its record.
    void FollowCriConcentration();
    void ForgetCriDrug();
    // The concentration the page took from the data file, as it showed it.
    struct CriConcentration {
        size_t category = 0;
        std::string name, text;
    };
    std::optional<CriConcentration> criConcentration;

    // Report
    // What a page prints: the calculation's lines, the weight they used, and what of it goes into
    // the journal.
    struct Printout {
        std::vector<std::string> lines;
        float weight = 0;
        JournalRow record;
        std::string drug; // the drug of the dose printed: category and name; empty for no dose
    };
    // What Print prints for the page in front: a page with a report of its own gives it, any
    // other page the last dose. None where there is nothing to print, which the report's maker
    // has told.
    using ReportMaker = std::optional<Printout> (TForm1::*)();
    std::map<const TTabSheet*, ReportMaker> pageReports;
    std::optional<Printout> ReportOfPageInFront();
    std::optional<Printout> DoseReportLines();
    std::optional<Printout> InfusionReportLines();
    std::optional<Printout> SupplementReportLines();

    // The patient and the record (mainform/record.cpp)
    PatientReport PatientOf(float weight, const Stamp& stamp) const;
    // Puts a report printed into the journal; tells where it could not.
    void PutPrintOnRecord(const Printout& printout, const PatientReport& patient,
                          const Stamp& stamp);
    // Empties the patient, the weight and every result shown, so that nothing of the last
    // patient is carried over.
    void NewPatient();
    // The weight fields as a report left them, and the drug it printed: a dose worked out from
    // that weight for another drug may be for the next patient.
    struct LastPatient {
        std::string kilos, grams, drug;
    };
    std::optional<LastPatient> lastPatient;
    // Tells what of a change that was made could not be kept in the history or the journal.
    static void TellNotOnRecord(const std::string& note);
    static void TellLockLeft(const std::string& lockLeft);
    // Marks Dose's hint where its weight may be the last patient's.
    void MarkWeightOfLastPatient(const std::string& drug);
    // The supplement the Potassium page shows; none where it shows no drip rate.
    std::optional<SupplementReport> lastSupplement;

    // Dose ranges: the file beside the data file, followed on disk, and what the window made of
    // it (mainform/ranges.h).
    struct DoseRangeState;
    // Reads the ranges file beside the data file where it is another than the one read, and
    // shows every list filtered and the selected drug's range again.
    void FollowDoseRanges();
    void ReadDoseRanges();
    // The ranges read again after they changed, and the dose shown checked against them.
    void DoseRangesChanged();
    // The selected drug's row for the species chosen, shown under the rates; none where it has
    // none, or no drug page is in front.
    const DoseRange* ShowDrugRange();
    std::string ChosenSpecies() const;
    // No dose is checked yet: no warning, nothing to show past a limit.
    void ForgetDoseRange();
    // Checks a worked-out dose against the range of its drug; false where it must not be
    // shown, Dose then empty and the warning saying why.
    bool DoseAllowed(bool worked, float mgPerKg, float mgPerMl, float weight);
    // Adds the new values, and a new value ten times the stored one or a tenth of it, to the
    // question whether to overwrite a record; the button Return presses.
    TMsgDlgBtn CheckNewRates(std::string& question, const RateRecord& record);
    // Asks before a new drug whose mg/kg is outside its ranges is stored.
    bool NewDrugInRange(const DrugPage& page, const std::string& name);
    // The report's lines of the range of the last dose, after asking where it was outside it;
    // none where the user does not print.
    std::optional<std::vector<std::string>> RangeLinesToPrint();

    // In page order, as the data file numbers the categories.
    std::array<DrugPage, DrugPageCount> DrugPages{};

    // Initialising for as long as it lives; nested guards leave it as they found it.
    class InitialisingGuard {
    public:
        explicit InitialisingGuard(bool& initialising) : flag(initialising), was(initialising) {
            flag = true;
        }
        ~InitialisingGuard() { flag = was; }
        InitialisingGuard(const InitialisingGuard&) = delete;
        InitialisingGuard& operator=(const InitialisingGuard&) = delete;

    private:
        bool& flag;
        bool was;
    };
    // Set while the form writes fields itself, so that no calculation runs on them.
    bool Initialising = false;
    std::string DataFileName;
    // The last reading of the data file: the start-up's, a reload's, a look-up's or the one the
    // last change left; the next question and change start from it while the file is as it was.
    std::shared_ptr<RateFile> lastReading;
    // The data file whose NUL tail the user was told of.
    std::string nulTailTold;
    // The bag chosen, in ml: the form starts with 500.
    int BagSize = 500;

    // None until a dose has been worked out.
    std::optional<DoseReport> LastDose;
    // The infusion the CRI page shows; none where it shows no result.
    std::optional<InfusionReport> lastInfusion;

    // Why Dose, and the drip rate, are empty, once a calculation or a look-up has emptied them.
    std::string NoDose;
    std::string noDripRate;

    // The record whose rates the fields show, as it was read: another copy may change it.
    struct ShownRecord {
        size_t category = 0;
        std::string name;
        size_t row = 0; // which row of the name in its list, as the n-th complete record
        std::string mgPerKgLine, mgPerMlLine;
    };
    std::optional<ShownRecord> RatesShown;
    // The duplicates last told, so that each reload does not tell them again.
    std::string DuplicatesTold;
    // Told that the data file cannot be read; cleared once it is read again.
    bool DataFileLost = false;
    std::unique_ptr<DoseRangeState> doseRanges;
};

extern TForm1* Form1;
