// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// A small editor of rows of texts under column titles: rows are added and removed, and OK keeps
// what was typed. It runs through ExecModal, as every dialog does, so tests answer it.
class TTableDialog : public QDialog {
    Q_OBJECT
public:
    // A row of texts, and a number its caller gives it to know it again (-1: a row added here).
    struct Row {
        std::vector<std::string> cells;
        int tag = -1;
    };
    TTableDialog(const std::string& title, const std::string& caption,
                 const std::vector<std::string>& columns);

    void SetRows(const std::vector<Row>& rows);
    // The rows as they stand, every one with a cell for each column.
    std::vector<Row> Rows() const;
    // True when the user confirms with OK.
    bool Execute();

    // What the user works: the table ("Rows"), "Add row" and "Remove row".
    QTableWidget* Table() const { return table; }
    QPushButton* AddButton() const { return add; }
    QPushButton* RemoveButton() const { return remove; }

private:
    void AddRow();
    void RemoveRow();

    QLabel* caption;
    QTableWidget* table;
    QPushButton* add;
    QPushButton* remove;
};
