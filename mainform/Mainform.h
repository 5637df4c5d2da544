#pragma once

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/richedit.h"

#include "ui_Mainform.h"

#include <array>
#include <optional>
#include <string>

class TForm1 : public TForm, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    TOpenDialog* const OpenDialog;
    TPrintDialog* const PrintDialog1;

    // Published handlers, bound by name from the form definition.
    void PageControlChange(TObject* Sender);
    void KilosEditChange(TObject* Sender);
    void GramsEditChange(TObject* Sender);
    void GetRates(TObject* Sender);
    void ListDblClick(TObject* Sender);
    void ListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListKeyDown(TObject* Sender, int& Key, TShiftState Shift);
    void AddToListButtonClick(TObject* Sender);
    void CalculateDose(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void Per500mlEditChange(TObject* Sender);
    void Help1Click(TObject* Sender);
    void Print1Click(TObject* Sender);

private:
    PublishedMethods Published();

    // Window and start-up
    void InitialiseForm();
    void ResetFields();

    // Page switching
    TListBox* ActiveList() const;
    const std::string& ActiveHeader() const;
    bool OnPotassiumPage() const;
    void ClearRates();

    // Drug-rate store
    void LocateDataFile();
    void LoadDrugLists();
    void AddNewDrugToList();
    bool ConfirmNewDrug(const std::string& name);
    void AskToDeleteSelectedDrug();
    void DeleteSelectedDrug();
    bool DeleteDrugFromFile();

    // Calculations
    float ReadMgPerKg();
    float ReadMgPerMl();
    float ReadKilos();
    float ReadGrams();
    float ReadPer500ml();
    // The weight in kg from its two fields; none where either is negative.
    std::optional<float> ReadWeight();
    void CalculateDripRate(float weight);
    void SelectBand(int mmol, int ml);
    void ShowSolution();

    // The pages in order: one for each category of drugs, then the Potassium page.
    static constexpr int DrugPageCount = 6;
    static constexpr int PotassiumPage = DrugPageCount;

    // By page: the list of its drugs, and the header line that marks their records in the data
    // file, line feed included, since lines are compared whole as they are read. The Potassium
    // page has no drugs: no list, and a header that no scan looks for and nothing writes.
    struct {
        std::array<TListBox*, PotassiumPage + 1> Lists{};
        std::array<std::string, PotassiumPage + 1> Headers = {
            "ANALGESIC\n", "ANTIBIOTIC\n",  "PREMED\n", "SEDATIVE\n",
            "STEROID\n",   "NON-STEROID\n", "0",
        };
    } Categories;

    int Initialising = 0;
    std::string DataFileName;
    int BagSize = 0;

    std::string LastCategory;
    // Empty when no drug was selected.
    std::string LastDrugName;
    float LastMgPerKg = 0;
    float LastMgPerMl = 0;
    float LastWeight = 0;
    // As Dose showed it; empty until a dose has been worked out.
    std::string LastDoseText;
};

extern TForm1* Form1;
