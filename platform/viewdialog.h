// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class TFindEdit;

// A table of rows to read, not to edit, under column titles: a find field shows only the rows
// whose chosen columns hold its text (case ignored), and buttons act on the selected row. It runs
// through ExecModal, as every dialog does, so tests answer it.
class TViewDialog : public QDialog {
    Q_OBJECT
public:
    TViewDialog(const std::string& title, const std::string& caption,
                const std::vector<std::string>& columns);

    void SetRows(const std::vector<std::vector<std::string>>& rows);
    // The find field, labelled, over those columns; hidden until this is called.
    void SetFilter(const std::string& label, const std::vector<size_t>& columns);
    // A button that runs action on the selected row, by its index among the rows set (-1 where
    // none is selected or shown).
    QPushButton* AddButton(const std::string& text, const std::string& name,
                           std::function<void(int)> action);
    // A button that closes the dialog, choosing the selected row.
    QPushButton* AddChooseButton(const std::string& text, const std::string& name);
    // The row chosen, or -1 where the dialog was closed without choosing one.
    int Execute();

    // What the user works: the table ("Rows") and the find field ("FindRows").
    QTableWidget* Table() const { return table; }
    TFindEdit* Find() const { return find; }
    // The rows in sight, by their index among the rows set.
    std::vector<int> ShownRows() const;

private:
    void Filter();
    int Selected() const;

    QLabel* caption;
    QLabel* findLabel;
    TFindEdit* find;
    QTableWidget* table;
    QHBoxLayout* buttons;
    std::vector<size_t> filtered;
};

// Opens a folder in the desktop's file manager; false where none could be asked to. Tests see
// the request instead (SetOpenFolderHook).
bool OpenFolder(const std::string& folder);
void SetOpenFolderHook(std::function<bool(const std::string&)> hook);
