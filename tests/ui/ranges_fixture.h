// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window tests of the dose ranges share: a data file and a ranges file for it, and how
// a user works the ranges' controls and their editor.

#include "window_fixture.h"

#include "platform/tabledialog.h"

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

inline const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                "ANALGESIC\r\nLidocaine\r\n4\r\n20\r\n"
                                "SEDATIVE\r\nACP\r\n0.03\r\n2\r\n";

inline const QByteArray Header = "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit "
                                 "mg/kg\tMost mg\tNever\tNote\r\n";

inline const QByteArray Ranges = Header +
                                 "ANALGESIC\tMorphine\tdog\t0.2\t0.5\t1\t10\t\tIV or IM, every "
                                 "4 h.\r\n"
                                 "ANALGESIC\tmorphine \t\t0.1\t0.3\t\t\t\tWatch the breathing.\r\n"
                                 "ANALGESIC\tMethadone\tcat\t\t\t\t\tyes\t\r\n"
                                 "ANALGESIC\tLidocaine\tdog\t2\t8\r\n"
                                 "ANALGESIC\tLidocaine\tCat\t0.25\t2\r\n"
                                 "ANALGESIC\tPethidine\tdog\t2\t5\t10\r\n";

inline const QString DogMorphine =
    "Dog: 0.2\u20130.5 mg/kg; at most 1 mg/kg and 10 mg a dose. IV or IM, every 4 h.";

inline QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(PELLARIN_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    return file.readAll();
}

inline QStringList ItemsOf(const TComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->Count(); ++i)
        items << box->itemText(i);
    return items;
}

inline QStringList InSight(const TListBox* list) {
    QStringList shown;
    for (int row = 0; row < list->Items->Count(); ++row)
        if (!list->isRowHidden(row))
            shown << list->Items->index(row).data().toString();
    return shown;
}

// What the editor shows: each row's cells joined by "|".
inline QStringList RowsOf(const QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells.join('|');
    }
    return rows;
}

// Types into a cell of the editor as a user does: the first key opens the cell's editor, which
// takes the rest and Return.
inline void TypeInto(QTableWidget* table, int row, int column, const QString& text) {
    table->setCurrentCell(row, column);
    QTest::keyClicks(table, text.left(1));
    QLineEdit* editor = nullptr;
    // Editors of cells typed into before are gone from sight, not yet from memory.
    for (QLineEdit* open : table->viewport()->findChildren<QLineEdit*>())
        if (open->isVisible())
            editor = open;
    if (!editor)
        qFatal("typing opened no editor in the cell");
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // The cell takes the text once the events of the key have run.
    QApplication::processEvents();
}

// The editor on the screen, as the user sees it.
inline TTableDialog& OnScreen(QDialog& dialog) {
    dialog.show();
    return static_cast<TTableDialog&>(dialog);
}

// Starts the window on the data file, with the ranges file beside it unless ranges is null.
inline TForm1* StartWithRanges(WindowFixture& fixture, const QByteArray& ranges = Ranges,
                               const QByteArray& data = Drugs) {
    if (!ranges.isNull())
        fixture.WriteFile("drugs.ranges", ranges);
    fixture.UseDataFile(data);
    return fixture.Start();
}

inline void TypeSpecies(TForm1* form, const QString& species) {
    WindowFixture::Type(form->SpeciesBox->lineEdit(), species);
}

// A drug of the Analgesic list by its row, then the rates and the weight typed.
inline void WorkOut(TForm1* form, int row, const QString& mgPerKg, const QString& kilos) {
    WindowFixture::ClickItem(form->AnalgesicList, row);
    WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
    WindowFixture::Type(form->KilosEdit, kilos);
}
