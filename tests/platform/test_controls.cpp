// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"
#include "platform/sysutils.h"

#include "table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QTest>
#include <QToolTip>

// The part of a field's text in sight once it is painted.
// An item's text as the list paints it.
QString Shown(const TListBox& list, int row) {
    // data() without a role asks for the display role, which is what the view paints. Strings()
    // gives the stored bytes instead, and the tests compare the two.
    return list.Items->index(row).data().toString();
}

// QLineEdit settles its horizontal scroll while it paints, so grab() has to come before the
// positions are asked for. The text between the cursor positions at the left and the right edge,
// taken at half height, is what can be seen.
QString VisibleText(QLineEdit* edit) {
    edit->grab();
    const int middle = edit->height() / 2;
    const int first = edit->cursorPositionAt(QPoint(0, middle));
    const int last = edit->cursorPositionAt(QPoint(edit->width() - 1, middle));
    return edit->text().mid(first, last - first);
}

// Counts handler runs and what the control held at that moment.
struct Recorder {
    QStringList calls;
    // The handler holds a pointer to this recorder and its own copy of the name, so several
    // controls can write into one list in the order of their events. The recorder has to be alive
    // whenever such a handler runs.
    TNotifyEvent Notify(const QString& name) {
        return [this, name](TObject*) { calls << name; };
    }
};

// A slot ending in _data supplies the rows for the test of the same name, which Qt Test then runs
// once per row. Many tests gather handler runs in a list and compare the whole list at the end, so
// one run too many fails just as a missing one does.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void editChangeRunsOnlyOnRealChanges() {
        TEdit edit;
        QStringList seen;
        edit.OnChange = [&](TObject*) { seen << edit.text(); };
        edit.SetText("0");
        edit.SetText("0");
        QTest::keyClicks(&edit, "5");
        // The typed 5 went behind the 0, so the field already holds "05" and this write is no
        // change. The list therefore has three entries for five actions.
        edit.SetText("05");
        edit.SetText("");
        QCOMPARE(seen, (QStringList{"0", "05", ""}));
    }

    void changeRunsToItsEndBeforeTheWriteReturns() {
        TEdit first;
        TEdit second;
        // The handler writes into a second field, and the test reads that field on the line after
        // SetText. No event loop runs in between, so a handler that was queued for later would
        // fail here.
        first.OnChange = [&](TObject*) { second.SetText("copied " + first.Text()); };
        first.SetText("x");
        QCOMPARE(second.text(), "copied x");
    }

    void returnPressesTheButtonTheFormNames() {
        QWidget window;
        auto* edit = new TEdit(&window);
        auto* button = new TButton(&window);
        button->setObjectName("AddButton");
        int clicks = 0;
        button->OnClick = [&](TObject*) { ++clicks; };
        edit->setProperty("ReturnPresses", "AddButton");
        // Loaded() comes after the property is set and after the button has its object name,
        // because the name is looked up in the window: the misspelt one below makes this same call
        // raise.
        edit->Loaded();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(clicks, 1);

        auto* astray = new TEdit(&window);
        astray->setObjectName("NewDrug");
        // A wrong name has to show when the form loads, not later as a Return key that does
        // nothing. The message gives the field, the property and the name that was not found.
        astray->setProperty("ReturnPresses", "AddButon");
        QCOMPARE(Raised<EFormError>([&] { astray->Loaded(); }),
                 "NewDrug.ReturnPresses names 'AddButon', which the window does not have");
    }

    void maximumLengthRefusesWholeTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        Row("five digits fit", "15000", "", "15000", false);
        // Keys arrive one at a time, so the first five digits are already in the field when the
        // sixth is refused. A paste is judged as one piece, and when it is too long the field
        // stays as it was.
        Row("a sixth digit typed", "150000", "", "15000", true);
        Row("a paste that fits", "", "1500", "1500", false);
        // Cut to five, it would read ten times too small.
        Row("a paste too long", "", "150000", "", true);
    }
    void maximumLengthRefusesWholeTexts() {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QWidget window;
        auto* edit = new TEdit(&window);
        edit->setMaxLength(5);
        edit->setProperty("Hint", "At most 99999 g");
        edit->Loaded();
        window.show();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        // Pasting goes through the real clipboard and Ctrl+V, the path a user takes. Rows with
        // nothing to paste leave the clipboard alone.
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        QTEST(edit->text(), "text");
        QFETCH(bool, refused);
        // The Hint doubles as the explanation of a refusal: it appears as a tool tip when input
        // was turned away, and no tip appears when the text fitted.
        QCOMPARE(QToolTip::isVisible(), refused);
        QCOMPARE(QToolTip::text(), refused ? "At most 99999 g" : "");
        QToolTip::hideText();
        // Code writes what it is given.
        edit->SetText("1234567");
        // Seven characters stand in a field limited to five: the limit binds typing and pasting,
        // while SetText goes past it.
        QCOMPARE(edit->text(), "1234567");
    }

    // A screen reader builds a line from the runs of text attributes: one run over the whole
    // text, else it drops the last character ("53.21" for 53.217).
    void editIsReadWholeByAScreenReader() {
        QWidget window;
        auto* edit = new TEdit(&window);
        edit->setReadOnly(true);
        edit->SetText("53.217");
        window.show();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);
        QStringList runs;
        for (int offset = 0; offset < text->characterCount(); ++offset) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            runs << text->text(start, end);
        }
        // "53.217" has six characters, so six offsets are asked, and each has to report the run
        // that covers the whole text. The expected list is that text six times.
        QCOMPARE(runs, QStringList(6, "53.217"));
        int start = -1;
        int end = -1;
        // Offset 5 is the last character, the one a run that ends too early would lose.
        QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end), "53.217");
        QCOMPARE(face->text(QAccessible::Value), "53.217");
        // The state says read-only, while the role and the editable interface stay those of an
        // ordinary edit field.
        QVERIFY(face->state().readOnly);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->editableTextInterface());
    }

    // A screen reader hears of a result from the window's notification, the focus left where it
    // was.
    void announcementShowsWithTheText() {
        QWidget window;
        auto* field = new TEdit(&window);
        field->setAccessibleName("Dose Needed");
        auto* other = new TEdit(&window);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() reports a widget only while its window is active, so the
        // wait has to come before setFocus() and the final check of the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QStringList heard;
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            // Only show events are noted, so the list holds one entry per announcement whatever
            // other events the announcements cause.
            if (event.type() != QAccessible::ObjectShow)
                return;
            QAccessibleInterface* face = event.accessibleInterface();
            heard << QString::number(face->role()) + " " + face->text(QAccessible::Name) + " / " +
                         face->text(QAccessible::Description);
        });
        Announce(field, "0.4");
        Announce(field, "No dose: the concentration is 0.");
        // The hook refers to the local list, so it is removed as soon as both announcements are
        // made.
        SetAccessibilityHook(nullptr);
        const QString notification = QString::number(QAccessible::Notification);
        QCOMPARE(heard,
                 (QStringList{notification + " 0.4 / Dose Needed",
                              notification + " No dose: the concentration is 0. / Dose Needed"}));
        // Two announcements leave a single TAnnouncement in the window: it is used again instead
        // of a new one piling up for each result. It also stays invisible, although a show event
        // was sent for it.
        QCOMPARE(window.findChildren<TAnnouncement*>().size(), 1);
        QVERIFY(!window.findChild<TAnnouncement*>()->isVisible());
        QCOMPARE(QApplication::focusWidget(), other);
    }

    void radioClickOnlyWhenNewlySelected() {
        QWidget group;
        auto* one = new TRadioButton(&group);
        auto* two = new TRadioButton(&group);
        one->setText("one");
        two->setText("two");
        two->move(0, 30);
        group.show();
        Recorder recorder;
        one->OnClick = recorder.Notify("one");
        two->OnClick = recorder.Notify("two");
        one->SetChecked(true);
        // The button is selected already, so neither this call nor the mouse click on it below
        // counts. The same goes for the second click on "two", which leaves one entry for each
        // button.
        one->SetChecked(true);
        QTest::mouseClick(one, Qt::LeftButton);
        QTest::mouseClick(two, Qt::LeftButton);
        QTest::mouseClick(two, Qt::LeftButton);
        QCOMPARE(recorder.calls, (QStringList{"one", "two"}));
        QVERIFY(!one->Checked());
    }

    // Code may leave a group with none selected; a click then selects as ever.
    void radioGroupLeftWithNoneSelected() {
        QWidget group;
        auto* one = new TRadioButton(&group);
        auto* two = new TRadioButton(&group);
        one->setText("one");
        two->setText("two");
        two->move(0, 30);
        group.show();
        one->SetChecked(true);
        // The handlers are attached after the first selection, so the list holds only what follows
        // the clearing of the group.
        Recorder recorder;
        one->OnClick = recorder.Notify("one");
        two->OnClick = recorder.Notify("two");
        // Qt by itself refuses to uncheck the selected button of an exclusive group.
        // SetChecked(false) has to get past that, and the two checks below show that no other
        // button was selected in its place.
        one->SetChecked(false);
        QVERIFY(!one->Checked());
        QVERIFY(!two->Checked());
        QTest::mouseClick(one, Qt::LeftButton);
        QTest::mouseClick(two, Qt::LeftButton);
        QCOMPARE(recorder.calls, (QStringList{"one", "two"}));
        // The group is exclusive again after it was emptied: selecting "two" cleared "one".
        QVERIFY(!one->Checked());
        QVERIFY(two->Checked());
    }

    void sortedListIgnoresCase() {
        TListBox list;
        list.setProperty("Sorted", true);
        for (const char* name : {"Cefalexin", "amoxicillin", "Zeta", "beta", "Amoxicillin"})
            list.Items->Add(name);
        QStringList items;
        for (int i = 0; i < list.Items->Count(); ++i)
            items << QString::fromStdString(list.Items->Strings(i));
        // "amoxicillin" and "Amoxicillin" count as equal, so they stay in the order in which they
        // were added.
        QCOMPARE(items, (QStringList{"amoxicillin", "Amoxicillin", "beta", "Cefalexin", "Zeta"}));
    }

    // Items added one by one, then a batch: the list reads as if all came one by one.
    void addStrings_data() {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<QStringList>("items");
        // The underscore (95) comes before the letters only when names are compared in lower case,
        // where a is 97; in upper case, where A is 65, it would follow them. "B10" comes before
        // "b2" because digits compare as characters, 1 before 2, and not as numbers.
        Row("sorted, equal names stay in the order of adding", true, QStringList{},
            QStringList{"Cefalexin", "amoxicillin", "Zeta", "_x", "AMOXICILLIN", "beta",
                        "Amoxicillin", "", "b2", "B10"},
            QStringList{"", "_x", "amoxicillin", "AMOXICILLIN", "Amoxicillin", "B10", "b2", "beta",
                        "Cefalexin", "Zeta"});
        // These are all eight spellings of three words, 24 names in all. Within each word the
        // order of the batch must survive, which a sort that is not stable could keep by luck in a
        // short list but hardly in this one.
        Row("sorted, many names equal but for case", true, QStringList{},
            QStringList{"XYZ", "mno", "Abc", "xyz", "MNO", "abc", "XyZ", "mNo",
                        "ABC", "xYz", "MnO", "aBc", "xyZ", "mnO", "abC", "XYz",
                        "MNo", "AbC", "xYZ", "mNO", "aBC", "Xyz", "Mno", "ABc"},
            QStringList{"Abc", "abc", "ABC", "aBc", "abC", "AbC", "aBC", "ABc",
                        "mno", "MNO", "mNo", "MnO", "mnO", "MNo", "mNO", "Mno",
                        "XYZ", "xyz", "XyZ", "xYz", "xyZ", "XYz", "xYZ", "Xyz"});
        Row("sorted, beyond ASCII", true, QStringList{},
            QStringList{"\u00c9tomidate", "zeta", "a\u00e9", "ab", "\u00e9tomidate", "A"},
            QStringList{"A", "ab", "a\u00e9", "zeta", "\u00c9tomidate", "\u00e9tomidate"});
        Row("sorted, added one by one", true, QStringList{"b", "B", "a", "b", "A"}, QStringList{},
            QStringList{"a", "A", "b", "B", "b"});
        // The "B" of the batch goes behind the "b" that was there before, just as if it had been
        // added by itself.
        Row("sorted, a batch after items", true, QStringList{"b", "D"}, QStringList{"c", "B", "a"},
            QStringList{"a", "b", "B", "c", "D"});
        Row("unsorted, the order of adding", false, QStringList{"z"}, QStringList{"b", "A"},
            QStringList{"z", "b", "A"});
    }
    void addStrings() {
        QFETCH(bool, sorted);
        QFETCH(QStringList, first);
        QFETCH(QStringList, batch);
        QFETCH(QStringList, items);
        TListBox list;
        list.setProperty("Sorted", sorted);
        for (const QString& item : first)
            list.Items->Add(item.toStdString());
        std::vector<std::string> names;
        for (const QString& item : batch)
            names.push_back(item.toStdString());
        // The views point into the strings of names, so that vector has to stay alive and
        // unchanged until AddStrings returns.
        list.Items->AddStrings(std::vector<std::string_view>(names.begin(), names.end()));
        QStringList got;
        for (int i = 0; i < list.Items->Count(); ++i)
            got << Shown(list, i);
        QCOMPARE(got, items);
    }

    void unsortedListKeepsTheOrderOfAdding() {
        TListBox list;
        // Add returns the position the item was given. "A" gets 1 here, although a sorted list
        // would put it in front.
        QCOMPARE(list.Items->Add("b"), 0);
        QCOMPARE(list.Items->Add("A"), 1);
        QCOMPARE(QString::fromStdString(list.Items->Strings(1)), "A");
    }

    // A name written on Windows shows in Windows-1252 and comes back as the same bytes.
    void itemKeepsItsBytes() {
        TListBox list;
        list.setProperty("Sorted", true);
        // A lone E9 byte is not valid UTF-8, so it is read as Windows-1252, while C3 A9 is the
        // same letter in UTF-8. Both names show alike and keep the order of adding; compared as
        // raw bytes, C3 would come before E9 and swap them.
        list.Items->Add("Caf\xe9");
        list.Items->Add("Caf\xc3\xa9");
        list.Items->Add("caf\xe9 au lait");
        QCOMPARE(Shown(list, 0), QString::fromUtf8("Caf\u00e9"));
        QCOMPARE(Shown(list, 1), QString::fromUtf8("Caf\u00e9"));
        QCOMPARE(Shown(list, 2), QString::fromUtf8("caf\u00e9 au lait"));
        QCOMPARE(list.Items->Strings(0), std::string("Caf\xe9"));
        QCOMPARE(list.Items->Strings(1), std::string("Caf\xc3\xa9"));
        QCOMPARE(list.Items->Strings(2), std::string("caf\xe9 au lait"));
    }

    void indexErrors_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        Row("none selected", -1, "List index out of bounds (-1)");
        // Two items have the indexes 0 and 1, so 2 is the first one outside. The message carries
        // the index that was asked for, which tells a missing selection from a wrong count.
        Row("past the end", 2, "List index out of bounds (2)");
    }
    void indexErrors() {
        QFETCH(int, index);
        QFETCH(QString, message);
        TListBox list;
        list.Items->Add("a");
        list.Items->Add("b");
        QCOMPARE(Raised<EListError>([&] { list.Items->Strings(index); }), message);
    }

    void listClickOnlyForTheUser() {
        TListBox list;
        list.resize(200, 100);
        for (const char* name : {"a", "b", "c"})
            list.Items->Add(name);
        list.show();
        QStringList clicks;
        QStringList presses;
        list.OnClick = [&](TObject*) { clicks << QString::number(list.ItemIndex()); };
        list.OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) {
            presses << (button == TMouseButton::mbRight ? "right" : "other");
        };
        // Selecting from code must run no OnClick, or code that fills and positions a list would
        // set off the handler meant for the user.
        list.SetItemIndex(2);
        QCOMPARE(clicks, QStringList{});
        // Item views take their mouse events in the viewport, and visualRect() gives viewport
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.Items->index(0)).center());
        // The arrow key moves the selection from row 0 to row 1. That is the user's doing too, so
        // it counts as a click and adds "1".
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::mouseClick(list.viewport(), Qt::RightButton, {},
                          list.visualRect(list.Items->index(2)).center());
        QCOMPARE(clicks, (QStringList{"0", "1"}));
        QCOMPARE(presses, (QStringList{"other", "right"}));
        QCOMPARE(list.ItemIndex(), 1); // the right button selects nothing by itself
        // The point lies two pixels above the lower edge, in the empty space below the three
        // items, and an empty place answers with -1.
        QCOMPARE(list.ItemAtPos(5, list.viewport()->height() - 2), -1);
    }

    void listKeyDown_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<int>("selectedAfter");
        Row("Delete", "Delete", QStringList{"Delete"}, 0);
        Row("the menu key's request", "menu request", QStringList{"Apps"}, 0);
        // The keyboard's wish for a menu comes as a separate context menu event, and that event is
        // what reaches the handler as VK_APPS. If the key press were reported as well, one press
        // would open the menu twice.
        Row("the menu key itself: its request comes apart", "menu key", QStringList{}, 0);
        Row("Shift+F10", "Shift+F10", QStringList{"Apps, Shift"}, 0);
        Row("a key the handler takes does not move", "Down", QStringList{"Down"}, 0);
    }
    void listKeyDown() {
        QFETCH(QString, press);
        TListBox list;
        list.resize(200, 100);
        for (const char* name : {"a", "b"})
            list.Items->Add(name);
        list.show();
        list.SetItemIndex(0);
        QStringList seen;
        list.OnKeyDown = [&](TObject*, int& key, TShiftState shift) {
            const QString name = key == VK_DELETE      ? "Delete"
                                 : key == VK_APPS      ? "Apps"
                                 : key == Qt::Key_Down ? "Down"
                                                       : "";
            // Other keys the handler may be given, such as the Shift pressed on the way to
            // Shift+F10, are neither noted nor taken.
            if (name.isEmpty())
                return;
            seen << name + (shift & ssShift ? ", Shift" : "");
            // The key is passed by reference, and 0 tells the list that it has been dealt with.
            // That is why Down leaves row 0 selected in its row of the table.
            key = 0;
        };
        if (press == "menu request") {
            // The request is built by hand with the keyboard as its reason, since that is what
            // sets it apart from a right click.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                      list.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&list, &request);
        } else if (press == "menu key") {
            QTest::keyClick(&list, Qt::Key_Menu);
        } else if (press == "Shift+F10") {
            QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QTest::keyClick(&list, press == "Delete" ? Qt::Key_Delete : Qt::Key_Down);
        }
        QTEST(seen, "seen");
        QTEST(list.ItemIndex(), "selectedAfter");
    }

    // A result field keeps its whole text in sight; an entry field scrolls as it always has.
    void readOnlyFieldFitsItsText() {
        QWidget form;
        // A named font at 8 points and a width of 60 pixels make sure that the ten characters of
        // "1234567.89" do not fit at full size. Both fields take the font from the form.
        form.setFont(QFont("DejaVu Sans", 8));
        auto* result = new TEdit(&form);
        auto* entry = new TEdit(&form);
        result->setReadOnly(true);
        for (TEdit* edit : {result, entry}) {
            edit->resize(60, 21);
            edit->Loaded();
        }
        form.show();
        result->SetText("1234567.89");
        entry->SetText("1234567.89");
        QCOMPARE(VisibleText(result), "1234567.89");
        // The result field gets its text into sight by a smaller font. The entry field keeps its 8
        // points and shows only part of the text.
        QVERIFY(result->font().pointSizeF() < 8);
        QCOMPARE(entry->font().pointSizeF(), 8.0);
        QVERIFY(VisibleText(entry) != "1234567.89");
        // A short text brings the full 8 points back, so the fitting has to start from the field's
        // own font and not from the one it last shrank to.
        result->SetText("1.5");
        QCOMPARE(result->font().pointSizeF(), 8.0);
    }

    void pageChangeOnlyForTheUser() {
        TPageControl pages;
        pages.resize(200, 150);
        auto* first = new TTabSheet;
        first->setProperty("Caption", "First");
        auto* second = new TTabSheet;
        second->setProperty("Caption", "Second");
        pages.addWidget(first);
        pages.addWidget(second);
        pages.Loaded();
        pages.show();
        Recorder recorder;
        pages.OnChange = recorder.Notify("change");
        // Page 1 and back to page 0, both from code: the page does change, yet OnChange stays
        // silent.
        pages.SetActivePageIndex(1);
        pages.SetActivePageIndex(0);
        QCOMPARE(recorder.calls, QStringList{});
        QAbstractButton* secondTab = nullptr;
        // The tabs are buttons somewhere below the page control, so the test finds the one to
        // click by its caption.
        for (QAbstractButton* tab : pages.findChildren<QAbstractButton*>())
            if (tab->text() == "Second")
                secondTab = tab;
        QVERIFY(secondTab);
        QTest::mouseClick(secondTab, Qt::LeftButton);
        // The second click lands on the page that is already active, so "change" is noted once.
        QTest::mouseClick(secondTab, Qt::LeftButton);
        QCOMPARE(recorder.calls, QStringList{"change"});
        QCOMPARE(pages.ActivePage(), second);
        QCOMPARE(second->PageIndex(), 1);
    }

    void hintShowsOnlyWhereAsked() {
        TEdit shown;
        shown.setProperty("ShowHint", true);
        shown.SetHint("0.4");
        TEdit silent;
        // Without ShowHint the hint is still stored and Hint() gives it back; only the tool tip
        // stays empty.
        silent.SetHint("0.4");
        QCOMPARE(shown.toolTip(), "0.4");
        QCOMPARE(silent.toolTip(), "");
        QCOMPARE(silent.Hint(), "0.4");
    }

    void handlerErrorIsContainedByTheDispatcher() {
        TEdit edit;
        edit.OnChange = [](TObject*) { throw EConvertError("bad"); };
        bool after = false;
        Dispatch([&] {
            edit.SetText("x");
            // This line is reached only if the error thrown in OnChange does not come out of
            // SetText. A failing handler must not cut short the code that wrote the text.
            after = true;
        });
        QVERIFY(after);
    }

    void panelOrderPutsLabelsFirst() {
        TPanel panel;
        auto* edit = new TEdit(&panel);
        auto* label = new TLabel(&panel);
        auto* button = new TButton(&panel);
        // The label is created second and still comes first; the edit and the button follow in the
        // order of their creation.
        const std::vector<TControl*> expected{label, edit, button};
        QVERIFY(panel.Controls() == expected);
    }
};

QTEST_MAIN(TestControls)
#include "test_controls.moc"
