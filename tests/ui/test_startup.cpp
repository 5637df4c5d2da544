// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// What a user would find cut or covered: a control reaching outside its parent's room or over
// a sibling, a caption wider than its control, a group title wider than its box, a radio
// button's focus frame cut short around its label.
QStringList LayoutFaults(QWidget* top) {
    // One line of text is gathered for each fault instead of stopping at the first, so a failing
    // test can show them together. An empty list means no fault was found among the widgets
    // visible at the time, so the caller must bring up the page it wants measured first.
    QStringList faults;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Widgets without a name cannot be told apart in a message, and names with "qt_" belong to
        // the inner parts that Qt makes for its own widgets. Hidden ones, such as those on a page
        // behind the front one, take up no room that a user sees.
        if (!w->isVisible() || name.isEmpty() || name.startsWith("qt_"))
            continue;
        QWidget* parent = w->parentWidget();
        // Both rectangles are in the parent's coordinates. contentsRect leaves out the parent's
        // frame and contents margins, so a control that touches the frame counts as outside too.
        if (!parent->contentsRect().contains(w->geometry()))
            faults << name + " reaches outside " + parent->objectName();
        // Comparing the names makes an overlapping pair show up once, under the name that sorts
        // first. A sibling without a name is never reported, since no name sorts before the empty
        // one.
        for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != w && other->isVisible() && !other->objectName().startsWith("qt_") &&
                w->geometry().intersects(other->geometry()) && name < other->objectName())
                faults << name + " overlaps " + other->objectName();

        QStyle* style = w->style();
        // The first type that matches decides how the caption is measured. A widget of another
        // type, such as a list or a line edit, gets just the two checks of its geometry above.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->width() < label->sizeHint().width())
                faults << name + " cuts its caption";
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            // The minimum size hint of a group box takes in the width of its title, so a narrower
            // box would cut it.
            if (box->width() < box->minimumSizeHint().width())
                faults << name + " cuts its title";
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            // The style works from an option, not from the widget's text. initFrom fills in the
            // general state, rectangle, font metrics and palette, and the text has to be added by
            // hand.
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            // The style decides where the label goes beside the round indicator, so the room is
            // asked of it and not worked out from fixed offsets. That keeps the check valid under
            // both Fusion and Windows.
            const QRect contents =
                style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            const QRect text =
                style->itemTextRect(radio->fontMetrics(), contents,
                                    Qt::AlignLeft | Qt::AlignVCenter, true, radio->text());
            // The focus frame is taken to reach 3 pixels to the left and right of the text and 2
            // above and below. Text that spans 20 to 80 across thus needs the button to cover 17
            // to 83.
            if (!radio->rect().contains(text.adjusted(-3, -2, 3, 2)))
                faults << name + " cuts the focus frame around its label";
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            // What is left inside the button once the style has taken its bevel and margins. The
            // caption has to fit this, not the button's full size.
            const QRect room =
                style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // TextShowMnemonic keeps the "&" that marks the Alt key out of the measured width, as
            // it is not drawn as a character.
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            if (room.width() < text.width() || room.height() < text.height())
                faults << name + " cuts its caption";
        }
    }
    return faults;
}

// A record is four lines: the category header, the name, mg/kg and mg/ml. The two analgesics are
// apart and out of alphabetical order, and "Cefalexin" comes before "amoxicillin", so the tests
// can tell a list that keeps the file's order from one that sorts without regard to case.
const QByteArray AllCategories = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                 "ANTIBIOTIC\r\nCefalexin\r\n15\r\n180\r\n"
                                 "PREMED\r\nACP\r\n0.05\r\n2\r\n"
                                 "SEDATIVE\r\nMedetomidine\r\n0.02\r\n1\r\n"
                                 "STEROID\r\nDexamethasone\r\n0.2\r\n2\r\n"
                                 "NON-STEROID\r\nMeloxicam\r\n0.2\r\n5\r\n"
                                 "ANALGESIC\r\nButorphanol\r\n0.2\r\n10\r\n"
                                 "ANTIBIOTIC\r\namoxicillin\r\n10\r\n150\r\n";

// The same categories shuffled, with names equal but for case, from different sites.
const QByteArray ShuffledCategories = "PREMED\r\nKetamine\r\n5\r\n100\r\n"
                                      "ANTIBIOTIC\r\nCefalexin\r\n15\r\n180\r\n"
                                      "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                      "NON-STEROID\r\ncarprofen\r\n4\r\n50\r\n"
                                      "ANTIBIOTIC\r\namoxicillin\r\n10\r\n150\r\n"
                                      "STEROID\r\nPrednisolone\r\n1\r\n5\r\n"
                                      "SEDATIVE\r\nmedetomidine\r\n0.02\r\n1\r\n"
                                      "PREMED\r\n\xc3\xa9tomidate\r\n2\r\n2\r\n"
                                      "ANTIBIOTIC\r\nEnrofloxacin\r\n5\r\n50\r\n"
                                      "PREMED\r\nketamine\r\n5\r\n100\r\n"
                                      "ANALGESIC\r\nbuprenorphine\r\n0.02\r\n0.3\r\n"
                                      "ANTIBIOTIC\r\nAMOXICILLIN\r\n12\r\n150\r\n"
                                      "NON-STEROID\r\nMeloxicam\r\n0.2\r\n5\r\n"
                                      "STEROID\r\nDexamethasone\r\n0.2\r\n2\r\n"
                                      "ANTIBIOTIC\r\ntrimethoprim\r\n15\r\n80\r\n"
                                      "PREMED\r\nACP\r\n0.05\r\n2\r\n"
                                      "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                                      "ANTIBIOTIC\r\nAmoxicillin-clav\r\n12.5\r\n50\r\n"
                                      "ANTIBIOTIC\r\nAmoxicillin\r\n11\r\n150\r\n"
                                      "NON-STEROID\r\nCarprofen\r\n4\r\n50\r\n"
                                      "PREMED\r\nalfaxalone\r\n2\r\n10\r\n"
                                      "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                      "ANTIBIOTIC\r\ncefalexin\r\n20\r\n180\r\n"
                                      "STEROID\r\nprednisolone 5\r\n1\r\n5\r\n"
                                      "ANTIBIOTIC\r\nMetronidazole\r\n10\r\n5\r\n"
                                      "PREMED\r\nKETAMINE\r\n5\r\n100\r\n"
                                      "ANTIBIOTIC\r\n \r\n1\r\n1\r\n"
                                      "SEDATIVE\r\nMedetomidine\r\n0.02\r\n1\r\n"
                                      "STEROID\r\ndexamethasone\r\n0.2\r\n2\r\n"
                                      "ANTIBIOTIC\r\nClindamycin\r\n11\r\n150\r\n"
                                      "PREMED\r\n\xc3\x89tomidate\r\n2\r\n2\r\n"
                                      "ANALGESIC\r\nmorphine\r\n0.1\r\n10\r\n"
                                      "NON-STEROID\r\nrobenacoxib\r\n2\r\n20\r\n"
                                      "ANTIBIOTIC\r\namoxicillin clav\r\n12.5\r\n50\r\n"
                                      "PREMED\r\npropofol\r\n4\r\n10\r\n"
                                      "STEROID\r\nPrednisolone 10\r\n1\r\n10\r\n"
                                      "SEDATIVE\r\nacepromazine\r\n0.03\r\n2\r\n"
                                      "ANTIBIOTIC\r\ndoxycycline\r\n10\r\n100\r\n"
                                      "NON-STEROID\r\nCARPROFEN\r\n4\r\n50\r\n"
                                      "ANALGESIC\r\nBuprenorphine\r\n0.02\r\n0.3\r\n"
                                      "PREMED\r\nAcp\r\n0.05\r\n2\r\n";

// The dark palette a user sets for Fusion.
QPalette DarkPalette() {
    // setColor with a role and a colour sets it for the active, inactive and disabled groups
    // alike, so a tab cannot fall back to a light colour when the window loses the focus. Roles
    // not named here keep what a default palette gives them.
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Relative luminance as WCAG defines it: 0 for black and 1 for white, since the three weights add
// up to 1. The dark palette's window grey of 53 comes to about 0.036, which against white gives
// 1.05 / 0.086, or roughly 12:1.
double Luminance(QRgb pixel) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        // sRGB values are not proportional to light, so they are made linear before they are
        // weighed. Values up to 10 (10 / 255 = 0.0392) take the straight part near black, and from
        // 11 on the power curve applies.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

// The contrast between a tab's ground, its commonest colour inside the border, and the pixel
// of its caption that stands out most from it.
double CaptionContrast(const QImage& tab) {
    // Three pixels are dropped on each side so that the tab's border counts neither as its ground
    // nor as part of its caption.
    const QRect inside = tab.rect().adjusted(3, 3, -3, -3);
    // One count per distinct colour serves both steps below: the highest count gives the ground,
    // and the keys are the colours to hold against it. The caption's strokes cover less of a tab
    // than its ground does, so the commonest colour is the ground.
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[tab.pixel(x, y)];
    QRgb ground = 0;
    // Starting below zero lets the first colour win whatever its count. A tab too small to have an
    // inside leaves the table empty, and the function then returns 1, which the caller's limit of
    // 4.5 reports as faint.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const double groundLight = Luminance(ground);
    // A ratio of 1 means no contrast at all, and it is also the least the formula can give,
    // because the lighter of the two is always on top.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double light = Luminance(it.key());
        // The 0.05 on both sides belongs to the WCAG formula and keeps a black ground from
        // dividing by zero; white on black gives 1.05 / 0.05 = 21. Smoothed edge pixels lie
        // between ground and text, so they do not lower the result. Taking the lighter colour as
        // the numerator makes it work for dark text on light and the reverse.
        best = std::max(best, (std::max(light, groundLight) + 0.05) /
                                  (std::min(light, groundLight) + 0.05));
    }
    return best;
}

} // namespace

// A test first readies the data file or the stored setting and queues the answers to the dialogs
// it expects, because those come up while Start() or a click is still running. Then it compares
// the form's controls and the record of what was shown. A slot with a partner ending in _data runs
// once for each row of that partner, and QFETCH reads the columns by the names given there.
class TestStartup : public WindowTest {
    Q_OBJECT

private slots:
    void windowAtFirstShow() {
        fixture->UseDataFile(AllCategories);
        TForm1* form = fixture->Start();
        QCOMPARE(form->objectName(), "Form1");
        QCOMPARE(form->windowTitle(), "Pellarin");
        // 50 pixels taller than before the patient's fields, which the lists keep.
        QCOMPARE(form->size(), QSize(322, 570));
        // The window can be made 34 pixels lower than it starts, but no narrower: 322 is both its
        // first and its least width.
        QCOMPARE(form->minimumSize(), QSize(322, 536));
        // Wider and taller give the lists room, so nothing stops either.
        QVERIFY(form->maximumWidth() > 322);
        QVERIFY(form->maximumHeight() > 570);
        QCOMPARE(form->PageControl->ActivePageIndex(), 0);
        // An ItemIndex of -1 means no row is selected, so no drug is chosen on the user's behalf
        // even where a list has entries.
        for (TListBox* list : {form->AnalgesicList, form->AntibioticList, form->PremedList,
                               form->SedativeList, form->SteroidList, form->NonSteroidList})
            QCOMPARE(list->ItemIndex(), -1);
        // With a usable data file the start asks and tells nothing; a dialog or message here would
        // be a change in behaviour.
        QVERIFY(fixture->shown.isEmpty());
    }

    // The columns are the control's object name, its caption or content, whether it is shown, its
    // own help number and its tool tip. A row for a control without text, such as a list, leaves
    // the text empty.
    void controlsAtFirstShow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("helpContext");
        QTest::addColumn<QString>("hint");

        Row("mg/kg", "MgPerKgEdit", "0", true, 8, "");
        Row("mg/ml", "MgPerMlEdit", "0", true, 9, "");
        Row("kg", "KilosEdit", "0", true, 10, "");
        Row("g", "GramsEdit", "0", true, 10, "");
        Row("new drug", "NewDrug", "", true, 5, "");
        Row("dose", "Dose", "", true, 11, "All decimal places.");
        Row("add", "AddToListButton", "Add To List", true, 5, "");
        Row("drip rate", "mlsPerHrEdit", "", true, 14, "");
        // A help number of 0 means the field has none of its own. In helpContexts below, F1 in
        // this same field still asks for 13, the number that the group boxes carry, so do not read
        // 0 as "no help".
        Row("mmol", "Per500mlEdit", "40", true, 0, "");
        Row("KCl", "solutionEdit", "20", true, 0, "");
        // The 520 agrees with the 500 in BagSizeEdit and the 20 in solutionEdit, so a change to
        // either default has to be matched here.
        Row("total", "TotVolText", "Total volume 520 ml", true, 0, "");
        Row("bag size", "BagSizeEdit", "500", false, 0, "");
        Row("bag label", "Label9", "Bag Size (ml)", false, 0, "");
        Row("dose label", "Label5", "Dose Needed", true, 0, "");
        Row("drip label", "Label12", "Drip Rate Not To Exceed", true, 0, "");
        Row("band 1", "RadioButton1", "< 2 mmol/litre", true, 0, "");
        Row("band 4", "RadioButton4", "3 - 3.5 mmol/l", true, 0, "");
        Row("bands", "RadioGroupBox", "Serum Potassium level", true, 13, "");
        Row("supplement", "GroupBox1", "Per 500ml 0.9% NaCl", true, 13, "");
        Row("lists", "AnalgesicList", "", true, 3, "");
        Row("pages", "PageControl", "", true, 4, "");
        Row("report buffer", "RichEdit1", "", false, 0, "");
        Row("patient", "PatientEdit", "", true, 19, "");
        Row("owner", "OwnerEdit", "", true, 19, "");
        Row("new patient", "NewPatientButton", "New patient", true, 19,
            "Empties the patient, the weight and the results shown (Ctrl+N).");
    }
    void controlsAtFirstShow() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        QFETCH(int, helpContext);
        QFETCH(QString, hint);
        // An empty data file is a valid one and starts without a dialog, so the controls can be
        // looked at with nothing queued.
        fixture->UseDataFile("");
        fixture->Start();
        QWidget* control = fixture->Control(name);
        // The control's type picks the property that holds its text. One that matches none of
        // these types has its text column ignored, and the remaining checks still apply.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            QCOMPARE(edit->text(), text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), text);
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            QCOMPARE(box->title(), text);
        else if (auto* rich = qobject_cast<QTextEdit*>(control))
            QCOMPARE(rich->toPlainText(), text);
        // isHidden is asked, not isVisible, because the potassium controls lie on a page behind
        // the front one: they are not visible yet, but nobody has hidden them. isVisible would
        // fail for those rows.
        QCOMPARE(!control->isHidden(), visible);
        QVERIFY(control->isEnabled());
        // A property that was never set also reads as 0 here, so a row with 0 passes for a control
        // without any help number.
        QCOMPARE(control->property("HelpContext").toInt(), helpContext);
        QCOMPARE(control->toolTip(), hint);
    }

    void bandOneSelectedAndPrintEnabled() {
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        QVERIFY(form->RadioButton1->isChecked());
        QVERIFY(!form->RadioButton2->isChecked());
        QVERIFY(form->Print1->isEnabled());
        // The whole list is compared, so an entry that is added, removed or moved in the menu bar
        // fails the test.
        QCOMPARE(form->MainMenu1->actions(),
                 (QList<QAction*>{form->Help1, form->Print1, form->DataFile1, form->DoseRanges1,
                                  form->NewPatient1, form->Journal1, form->EarlierLists1}));
        QCOMPARE(form->NewPatient1->shortcut(), QKeySequence("Ctrl+N"));
        // The captions read as before, with their mnemonics for Alt.
        QCOMPARE(form->Help1->text(), "&Help");
        QCOMPARE(form->Print1->text(), "&Print");
        // Without an icon text of its own, a QAction derives one from its text with the mnemonic's
        // "&" taken out, which gives the caption as a user reads it.
        QCOMPARE(form->Help1->iconText(), "Help");
        QCOMPARE(form->Print1->iconText(), "Print");
        // Neither entry opens a menu: both act at once when clicked.
        QVERIFY(!form->Help1->menu());
        QVERIFY(!form->Print1->menu());
    }

    void allTabsShowAtOnce() {
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        QStringList captions;
        QSet<int> rows;
        // The tabs are separate buttons inside this header widget, not a QTabBar. findChildren
        // returns them in the order of the header's children, and the comparison of the captions
        // relies on that.
        const auto* header = form->PageControl->findChild<QWidget*>("PageControlTabs");
        for (QAbstractButton* tab : header->findChildren<QAbstractButton*>()) {
            QVERIFY(tab->isVisible());
            // right() is the last column of pixels the tab covers, so it must stay below the width
            // for the tab to be wholly inside.
            QVERIFY(tab->geometry().right() < form->PageControl->width());
            captions << tab->text();
            // Tabs on the same row share their y, so the size of this set is the number of rows.
            // At the first width the eight captions must wrap onto more than one.
            rows << tab->y();
        }
        QCOMPARE(captions, (QStringList{"Analgesic", "Antibiotic", "Premed/GA Mixes", "Sedative",
                                        "Steroid", "Non-steroid", "Potassium", "CRI"}));
        QVERIFY(rows.size() > 1);
    }

    // The window starts at 322 by 570, so these rows add 30 pixels of height alone, and then 578
    // of width with 130 of height.
    void biggerWindowGivesTheListsMoreRoom_data() {
        QTest::addColumn<QSize>("size");
        Row("taller", QSize(322, 600));
        Row("wider and taller", QSize(900, 700));
    }
    void biggerWindowGivesTheListsMoreRoom() {
        QFETCH(QSize, size);
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        // Both are measured before the resize: the panel must come out unchanged, while the list
        // must have grown by what the window gained.
        const QRect panel = form->DrugPanel->geometry();
        const QSize list = form->AnalgesicList->size();
        // The page control's top is checked before and after. As it does not move, the added
        // height goes to the page control and not to the fields above it.
        QCOMPARE(form->PageControl->y(), 288);
        form->resize(size);
        // The layout follows a resize through events, so these have to be handled before anything
        // is measured.
        QApplication::processEvents();
        QCOMPARE(form->PageControl->y(), 288);
        // Where the window is wide enough for the tabs on one row, the list gets that row too.
        QCOMPARE(form->AnalgesicList->width(), list.width() + size.width() - 322);
        // The height is a lower bound where the width is exact, because tabs that fit on fewer
        // rows free some more. At 900 by 700 the list must gain at least 130 pixels.
        QVERIFY(form->AnalgesicList->height() >= list.height() + size.height() - 570);
        QCOMPARE(form->DrugPanel->geometry(), panel);
        QCOMPARE(form->PageControl->width(), form->centralWidget()->width());
    }

    // Not a strip of 322 pixels: the lists take the whole screen's width.
    void maximizedWindowIsUseful() {
        fixture->UseDataFile(AllCategories);
        TForm1* form = fixture->Start();
        // What the page control takes up around the list. Of this just the width is used later, as
        // the height changes with the number of rows the tabs need.
        const QSize room = form->PageControl->size() - form->AnalgesicList->size();
        form->showMaximized();
        const QRect screen = form->screen()->availableGeometry();
        // A window manager may maximize the window some time after the call, so this waits and
        // tries again. The exact comparisons that follow would otherwise measure the old size.
        QTRY_COMPARE(form->frameGeometry().width(), screen.width());
        QCOMPARE(form->PageControl->width(), form->centralWidget()->width());
        QCOMPARE(form->AnalgesicList->width(), form->PageControl->width() - room.width());
        QVERIFY(form->AnalgesicList->height() > screen.height() / 2);
        // LayoutFaults passes over hidden pages, so the potassium page with its radio buttons and
        // group boxes has to be in front to be checked.
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        const QStringList faults = LayoutFaults(form->centralWidget());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    void tabCaptionsStayLegible_data() {
        QTest::addColumn<bool>("dark");
        Row("Fusion, its own palette", false);
        Row("Fusion, a dark palette", true);
    }
    // At least 4.5:1 between each caption and its tab, the front one and the others.
    void tabCaptionsStayLegible() {
        QFETCH(bool, dark);
        fixture->UseStyle("Fusion");
        // The palette belongs to the whole application, so it is kept here to be put back for the
        // tests that follow.
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(DarkPalette());
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        const auto* header = form->PageControl->findChild<QWidget*>("PageControlTabs");
        QStringList faint;
        for (QAbstractButton* tab : header->findChildren<QAbstractButton*>()) {
            // grab() draws the tab into an image by itself, so the pixels do not depend on other
            // windows on the screen.
            const double contrast = CaptionContrast(tab->grab().toImage());
            if (contrast < 4.5)
                faint << tab->text() + ": " + QString::number(contrast, 'f', 2);
        }
        // The palette is put back before the verdict, because a failing QVERIFY2 returns at once
        // and would leave the later tests with the dark one.
        QApplication::setPalette(before);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join("; ")));
    }

    void nothingCutOrCovered_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("page");
        // Two styles by four cases make eight rows. The last case is not the caption of a tab but
        // a state of the form, and the test recognises it by this exact text.
        for (const char* style : {"Fusion", "Windows"})
            for (const char* page :
                 {"Analgesic", "Potassium", "CRI", "a dose stopped by its range"})
                Row(QByteArray(style) + ", " + page, style, page);
    }
    void nothingCutOrCovered() {
        QFETCH(QString, style);
        QFETCH(QString, page);
        fixture->UseStyle(style);
        fixture->UseDataFile(AllCategories);
        const bool stopped = page == "a dose stopped by its range";
        // The ranges file has to be there before the form starts. Its fields are separated by
        // tabs, with a limit of 1 mg/kg for morphine in dogs, and the long note gives the layout
        // plenty of text to fit in.
        if (stopped)
            fixture->WriteFile("drugs.ranges", "Category\tDrug\tSpecies\tLimit mg/kg\tNote\n"
                                               "ANALGESIC\tMorphine\tdog\t1\tIV or IM, slowly, "
                                               "every 4 h; watch the breathing and the pulse.\n");
        TForm1* form = fixture->Start();
        if (stopped) {
            // Species and drug are set first so that the range applies when the rate is typed. Row
            // 0 of the list is Morphine, and 1.5 mg/kg is above its limit of 1.
            WindowFixture::Type(form->SpeciesBox->lineEdit(), "dog");
            WindowFixture::ClickItem(form->AnalgesicList, 0);
            WindowFixture::Type(form->MgPerKgEdit, "1.5");
            // This makes sure the dose really was stopped. Without it, the layout check could pass
            // on a form that never showed the message and its button.
            QVERIFY(form->ShowDoseButton->isVisible());
        } else {
            WindowFixture::ClickTab(form->PageControl, page);
        }
        const QStringList faults = LayoutFaults(form->centralWidget());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    void tabOrder() {
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        // These eleven are the stops in the order Tab reaches them. AnalgesicTabButton is followed
        // directly by the list, so no other tab button may be a stop between them.
        const QStringList named{
            "MgPerKgEdit", "MgPerMlEdit",        "KilosEdit",    "GramsEdit",
            "Dose",        "SpeciesBox",         "NewDrug",      "AddToListButton",
            "FindEdit",    "AnalgesicTabButton", "AnalgesicList"};
        QStringList order;
        QWidget* focus = form->MgPerKgEdit;
        // The focus chain is a ring, so the walk ends once enough names are gathered. The limit of
        // 200 steps ends it as well when fewer widgets qualify, and the comparison then fails
        // instead of hanging.
        for (int i = 0; i < 200 && order.size() < named.size(); ++i) {
            // The chain also holds widgets that Tab would skip: hidden or disabled ones, and those
            // that take the focus by mouse only. Unnamed and "qt_" parts inside compound controls
            // are left out too.
            if (focus->isVisibleTo(form) && focus->isEnabled() &&
                (focus->focusPolicy() & Qt::TabFocus) && !focus->objectName().isEmpty() &&
                !focus->objectName().startsWith("qt_"))
                order << focus->objectName();
            focus = focus->nextInFocusChain();
        }
        QCOMPARE(order, named);
    }

    // No name stands in for a missing path: a file named "fail" in the start folder is none of
    // Pellarin's, and an add stores nothing in it.
    void fileNamedFailIsNoDataFile() {
        const QString startFolder = QDir::currentPath();
        fixture->WriteFile("fail", "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
        // The relative name "fail" can lead to the file just written only if its folder is the
        // current one, so the test moves there before the start.
        QVERIFY(QDir::setCurrent(fixture->Path("")));
        // An empty answer stands for Cancel in the file dialog, so the form starts without a data
        // file.
        fixture->AnswerOpenFile("");
        TForm1* form = fixture->Start();
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{});
        WindowFixture::Type(form->NewDrug, "Pethidine");
        WindowFixture::Type(form->MgPerMlEdit, "50");
        // The message comes up while the click is still being handled, so its answer must be
        // queued first.
        fixture->AnswerMessage();
        WindowFixture::Click(form->AddToListButton);
        // The current folder is shared by the whole process. It goes back before the comparisons,
        // since one that fails leaves the function at once.
        QVERIFY(QDir::setCurrent(startFolder));
        QCOMPARE(fixture->Seen(),
                 (QStringList{"OpenFile: ", "Message: The drug Pethidine was not stored: no "
                                            "data file was chosen when Pellarin started."}));
        // The content must be the same byte for byte: the refused add has neither appended to this
        // file nor rewritten it.
        QCOMPARE(fixture->ReadFile("fail"), QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"));
        QVERIFY(!fixture->StoredSetting().isValid());
    }

    void emptyStoredPathIsTold() {
        // A stored empty path is not the same as no setting: here a message comes before the
        // dialog, while the next test, with no setting, gets the dialog straight away.
        fixture->StoreSetting("");
        fixture->AnswerMessage();
        fixture->AnswerOpenFile("");
        fixture->Start();
        QCOMPARE(fixture->Seen(), (QStringList{"Message: No data file is set.", "OpenFile: "}));
        QCOMPARE(fixture->shown[0].title, "Pellarin");
    }

    void noSettingShowsTheDialogAndCancelSetsNone() {
        fixture->AnswerOpenFile("");
        TForm1* form = fixture->Start();
        QCOMPARE(fixture->shown.size(), 1);
        QCOMPARE(fixture->shown[0].title, "Create a data file for dose rates");
        QCOMPARE(fixture->shown[0].filters, QStringList{"DoseRate files (*.dat)"});
        QCOMPARE(fixture->shown[0].defaultSuffix, "dat");
        // Cancel must leave the setting absent. A stored empty path would bring up the message of
        // the test above at the next start.
        QVERIFY(!fixture->StoredSetting().isValid());
        QCOMPARE(form->AnalgesicList->Items->Count(), 0);
    }

    void newNameWithoutExtensionCreatesIt() {
        fixture->AnswerOpenFile(fixture->Path("drugs"));
        fixture->AnswerConfirm(QMessageBox::Yes);
        fixture->Start();
        // Entry 0 is the file dialog and entry 1 the question whether to create the file. The
        // question names the path with ".dat" added, so the user agrees to the name that is really
        // made.
        QCOMPARE(fixture->shown[1].title, "Confirm");
        QVERIFY(fixture->shown[1].text.contains(fixture->Path("drugs.dat")));
        QCOMPARE(fixture->ReadFile("drugs.dat"), QByteArray());
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("drugs.dat")));
    }

    void refusingToCreateAsksForAnotherName() {
        fixture->WriteFile("old.dat", "SEDATIVE\r\nACP\r\n1\r\n2\r\n");
        // The answers are used in this order: a new name, No to creating it, then an existing
        // file. The No leads back to the file dialog instead of ending the start without a file.
        fixture->AnswerOpenFile(fixture->Path("new.dat"));
        fixture->AnswerConfirm(QMessageBox::No);
        fixture->AnswerOpenFile(fixture->Path("old.dat"));
        TForm1* form = fixture->Start();
        QVERIFY(!QFile::exists(fixture->Path("new.dat")));
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("old.dat")));
        QCOMPARE(ItemsOf(form->SedativeList), QStringList{"ACP"});
    }

    void readOnlyFileAsksAtEveryStartAndStillLoads() {
        fixture->UseDataFile("STEROID\r\nPrednisolone\r\n1\r\n5\r\n");
        QFile::setPermissions(fixture->Path("drugs.dat"), QFile::ReadOwner | QFile::ReadGroup);
        // Cancel keeps the stored path, so the second start meets the same read-only file and has
        // to tell and ask again.
        for (int start = 0; start < 2; ++start) {
            fixture->AnswerMessage();
            fixture->AnswerOpenFile("");
            TForm1* form = fixture->Start();
            QCOMPARE(ItemsOf(form->SteroidList), QStringList{"Prednisolone"});
            // The first form must be gone before the next start, and the fixture's pointer is
            // cleared so that it does not refer to a deleted object.
            delete form;
            fixture->form = nullptr;
        }
        // Two starts with a message and a file dialog each make four entries; numbers 2 and 3
        // belong to the second start.
        QCOMPARE(fixture->shown.size(), 4);
        QCOMPARE(fixture->shown[2].kind, "Message");
        QCOMPARE(fixture->shown[3].kind, "OpenFile");
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("drugs.dat")));
    }

    // %1 in a message stands for the file's full path, which is known only once the test runs. Of
    // the three states, read-only is the one whose drugs are still listed.
    void unusableStoredFileIsToldBeforeTheDialog_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("steroids");
        Row("missing", "missing",
            "The data file %1 was not found: it may have been moved, renamed or deleted. Choose "
            "another file or Cancel.",
            QStringList{});
        Row("a folder", "folder",
            "The data file %1 is a folder, not a file. Choose another file or Cancel.",
            QStringList{});
        Row("read-only", "read-only",
            "The data file %1 is read-only: its drugs are shown, but it cannot be changed. Choose "
            "another file or Cancel.",
            QStringList{"Prednisolone"});
    }
    void unusableStoredFileIsToldBeforeTheDialog() {
        QFETCH(QString, state);
        QFETCH(QString, message);
        const QString path = fixture->Path("drugs.dat");
        fixture->UseDataFile("STEROID\r\nPrednisolone\r\n1\r\n5\r\n");
        if (state == "read-only") {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        } else {
            // The file has to go first in both remaining cases, because a folder cannot be made
            // under a name that a file still holds.
            QVERIFY(QFile::remove(path));
            if (state == "folder")
                QVERIFY(QDir().mkdir(path));
        }
        fixture->AnswerMessage();
        fixture->AnswerOpenFile("");
        TForm1* form = fixture->Start();
        // The whole sequence is compared, so the reason must be told before the dialog opens and
        // nothing else may be shown.
        QCOMPARE(fixture->Seen(), (QStringList{"Message: " + message.arg(path), "OpenFile: "}));
        QCOMPARE(fixture->shown[0].title, "Pellarin");
        // QTEST compares with the column of this name in the current row, so it needs no QFETCH.
        QTEST(ItemsOf(form->SteroidList), "steroids");
        // Cancel leaves the path as it was. A file on a drive that is away for the moment is thus
        // found again at a later start.
        QCOMPARE(fixture->StoredSetting(), QVariant(path));
    }

    void damagedSettingIsToldThenAskedFor() {
        fixture->WriteFile("drugs.dat", "");
        // A list of two strings is stored where a single path belongs, so the setting exists but
        // has the wrong type.
        fixture->StoreSetting(QStringList{"a", "b"});
        fixture->AnswerError();
        fixture->AnswerOpenFile(fixture->Path("drugs.dat"));
        fixture->Start();
        // No full stop: the quote sorts before it.
        QCOMPARE(fixture->shown[0].text, "Invalid data type for 'doserates'");
        QCOMPARE(fixture->shown[0].title, "Pellarin");
        // The chosen file replaces the damaged value, so the next start does not meet it again.
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("drugs.dat")));
    }

    void lists_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QStringList>("items");
        // What the start says of drugs listed more than once.
        QTest::addColumn<QString>("told");

        Row("empty file", QByteArray(), "AnalgesicList", QStringList{}, QString());
        // Butorphanol stays after Morphine: the analgesics keep the file's order and are not
        // sorted.
        Row("order of the file", AllCategories, "AnalgesicList",
            QStringList{"Morphine", "Butorphanol"}, QString());
        // The file has Cefalexin first. By character codes it would stay first, as "C" (67) is
        // below "a" (97); ignoring case puts amoxicillin before it.
        Row("sorted without regard to case", AllCategories, "AntibioticList",
            QStringList{"amoxicillin", "Cefalexin"}, QString());
        Row("each category its own list", AllCategories, "NonSteroidList", QStringList{"Meloxicam"},
            QString());
        // Sorting by character codes would give A, Z, b. The expected A, b, Z shows that case is
        // ignored in this list as well.
        Row("sorted when added in reverse",
            QByteArray("PREMED\nZ\n1\n1\nPREMED\nb\n1\n1\nPREMED\nA\n1\n1\n"), "PremedList",
            QStringList{"A", "b", "Z"}, QString());
        Row("line feeds alone", QByteArray("SEDATIVE\nACP\n1\n2\nSEDATIVE\nMidazolam\n0.2\n5\n"),
            "SedativeList", QStringList{"ACP", "Midazolam"}, QString());
        // "Analgesic" differs in case and "ANALGESICS" has a letter too many, so A and B are not
        // listed. The header with a blank after it counts, which leaves C and D.
        Row("headers match in case, blanks around them aside",
            QByteArray("Analgesic\r\nA\r\n1\r\n1\r\nANALGESICS\r\nB\r\n1\r\n1\r\nANALGESIC \r\n"
                       "C\r\n1\r\n1\r\nANALGESIC\r\nD\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{"C", "D"}, QString());
        // An editor or a spreadsheet may leave one, and nobody sees it.
        Row("a no-break space around a header, UTF-8",
            QByteArray("\xC2\xA0"
                       "ANALGESIC\r\nA\r\n1\r\n1\r\nANALGESIC \xC2\xA0\r\nB\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{"A", "B"}, QString());
        // In this encoding the no-break space is the single byte A0, which is not valid UTF-8 by
        // itself, so it has to be recognised apart from the two bytes C2 A0 above. The second
        // header also has a tab after it.
        Row("a no-break space around a header, Windows-1252",
            QByteArray("ANALGESIC\xA0\r\nA\r\n1\r\n1\r\n\xA0\tANALGESIC\r\nB\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{"A", "B"}, QString());
        Row("names trimmed", QByteArray("ANALGESIC\r\n  Morphine \t\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{"Morphine"}, QString());
        // Neither record is dropped or merged: the list keeps two rows, and the message points out
        // the repetition.
        Row("same name twice", QByteArray("ANALGESIC\nA\n1\n1\nANALGESIC\nA\n2\n2\n"),
            "AnalgesicList", QStringList{"A", "A"},
            QString("The data file %1 holds some drugs more than once in one list: A twice in "
                    "the Analgesic list. Each row shows the rates of its own record. Tidy the "
                    "file so that each drug is in it once."));
        // A merged file repeats every drug: the message names each one, for the file's tidying.
        QByteArray merged;
        QStringList names;
        QStringList repeated;
        // Twelve drugs, A to L. The file is this block twice over, so it has 24 records, and the
        // expected list is A to L followed by A to L, because the sedatives keep the file's order.
        for (char c = 'A'; c <= 'L'; ++c) {
            merged += QByteArray("SEDATIVE\n") + c + "\n1\n1\n";
            names << QString(c);
            repeated << QString(c) + " twice in the Sedative list";
        }
        // The message must name all twelve drugs without cutting the list short, joined by
        // semicolons.
        Row("a merged file: every drug named", merged + merged, "SedativeList", names + names,
            "The data file %1 holds some drugs more than once in one list: " + repeated.join("; ") +
                ". Each row shows the rates of its own record. Tidy the file so that each drug is "
                "in it once.");
        // A header with no name after it makes no row, not even an empty one.
        Row("header on the last line", QByteArray("ANALGESIC\nA\n1\n1\nANALGESIC\n"),
            "AnalgesicList", QStringList{"A"}, QString());
        // A name is enough for a row; the two rates may be missing at the end of the file.
        Row("values missing at the end", QByteArray("ANALGESIC\nA\n"), "AnalgesicList",
            QStringList{"A"}, QString());
        // Unlike a name that is missing at the end of the file, an empty line in its place gives a
        // row with an empty name.
        Row("empty name line", QByteArray("ANALGESIC\n\n1\n1\n"), "AnalgesicList", QStringList{""},
            QString());
        // The byte 1A ends the data, so B after it is not listed. The literal is split there
        // because the "A" of the next word would otherwise be read as another digit of the
        // hexadecimal escape.
        Row("end of data at Ctrl-Z",
            QByteArray("ANALGESIC\nA\n1\n1\n\x1a"
                       "ANALGESIC\nB\n1\n1\n"),
            "AnalgesicList", QStringList{"A"}, QString());
        // One line of a name holds at most 79 characters. The first 79 of these 100 become the
        // name, the rest makes no row of its own, and the drug after it is still found.
        const QByteArray longName(100, 'x');
        Row("a name of 100 characters comes in pieces",
            QByteArray("ANALGESIC\r\n" + longName + "\r\n1\r\n2\r\nANALGESIC\r\nB\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{QString(79, 'x'), "B"}, QString());
        // The longest name that is still read in one piece, which marks the limit from the other
        // side.
        Row("a name of 79 characters is listed whole",
            QByteArray("ANALGESIC\r\n" + QByteArray(79, 'y') +
                       "\r\n1\r\n2\r\nANALGESIC\r\nB\r\n1\r\n1\r\n"),
            "AnalgesicList", QStringList{QString(79, 'y'), "B"}, QString());
    }
    void lists() {
        QFETCH(QByteArray, file);
        QFETCH(QString, listName);
        QFETCH(QStringList, items);
        QFETCH(QString, told);
        fixture->UseDataFile(file);
        // An answer is queued only where a message is expected. The comparison with Seen() then
        // also fails if a row that expects silence shows something.
        if (!told.isEmpty())
            fixture->AnswerMessage();
        TForm1* form = fixture->Start();
        QCOMPARE(ItemsOf(form->findChild<TListBox*>(listName)), items);
        QCOMPARE(fixture->Seen(),
                 told.isEmpty() ? QStringList{}
                                : QStringList{"Message: " + told.arg(fixture->Path("drugs.dat"))});
    }

    // Many names in no order, some equal but for case: the lists come out as they always have.
    void shuffledFile_data() {
        // Analgesics and sedatives must come out in the file's order and the other four lists
        // sorted. Names equal but for case must keep the order they have in the file, so the sort
        // has to be a stable one.
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QStringList>("items");
        Row("analgesic, order of the file", QString("AnalgesicList"),
            QStringList{"Morphine", "buprenorphine", "Methadone", "morphine", "Buprenorphine"});
        // The name of a single blank is trimmed to nothing and sorts first. The three spellings of
        // amoxicillin stay in file order, and "amoxicillin clav" precedes "Amoxicillin-clav"
        // because a space (32) comes before a hyphen (45).
        Row("antibiotic", QString("AntibioticList"),
            QStringList{"", "amoxicillin", "AMOXICILLIN", "Amoxicillin", "amoxicillin clav",
                        "Amoxicillin-clav", "Cefalexin", "cefalexin", "Clindamycin", "doxycycline",
                        "Enrofloxacin", "Metronidazole", "trimethoprim"});
        // The names with an accented first letter sort after propofol, not among the names near
        // "e" as in a dictionary. The small letter stays ahead of the capital, as in the file,
        // although its character code is the higher one.
        Row("premed", QString("PremedList"),
            QStringList{"ACP", "Acp", "alfaxalone", "Ketamine", "ketamine", "KETAMINE", "propofol",
                        "\u00e9tomidate", "\u00c9tomidate"});
        Row("sedative, order of the file", QString("SedativeList"),
            QStringList{"medetomidine", "Diazepam", "Medetomidine", "acepromazine"});
        // Digits are compared as characters, not as numbers: "1" comes before "5", so
        // "Prednisolone 10" precedes "prednisolone 5".
        Row("steroid", QString("SteroidList"),
            QStringList{"Dexamethasone", "dexamethasone", "Prednisolone", "Prednisolone 10",
                        "prednisolone 5"});
        Row("non-steroid", QString("NonSteroidList"),
            QStringList{"carprofen", "Carprofen", "CARPROFEN", "Meloxicam", "robenacoxib"});
    }
    void shuffledFile() {
        QFETCH(QString, listName);
        QFETCH(QStringList, items);
        fixture->UseDataFile(ShuffledCategories);
        TForm1* form = fixture->Start();
        QCOMPARE(ItemsOf(form->findChild<TListBox*>(listName)), items);
    }

    // A row names the page to open, the control that gets the focus and the help number F1 must
    // ask for. The tab button and the list on the same page have different numbers, so the focus
    // decides and not the page.
    void helpContexts_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("context");
        Row("drug list", "Analgesic", "AnalgesicList", 3);
        Row("tab", "Analgesic", "AnalgesicTabButton", 4);
        Row("new drug", "Analgesic", "NewDrug", 5);
        Row("add button", "Analgesic", "AddToListButton", 5);
        Row("mg/kg", "Analgesic", "MgPerKgEdit", 8);
        Row("mg/ml", "Analgesic", "MgPerMlEdit", 9);
        Row("kg", "Analgesic", "KilosEdit", 10);
        Row("g", "Analgesic", "GramsEdit", 10);
        Row("dose", "Analgesic", "Dose", 11);
        Row("band", "Potassium", "RadioButton2", 13);
        Row("mmol", "Potassium", "Per500mlEdit", 13);
        Row("KCl", "Potassium", "solutionEdit", 13);
        Row("drip rate", "Potassium", "mlsPerHrEdit", 14);
        Row("bag", "Potassium", "BagBox", 13);
        Row("fluid", "Potassium", "FluidBox", 13);
        Row("CRI drug", "CRI", "CriDrugBox", 15);
        Row("CRI rate", "CRI", "CriRateEdit", 15);
        Row("CRI unit", "CRI", "CriUnitBox", 15);
        Row("CRI to add", "CRI", "CriAddEdit", 15);
        Row("patient", "Potassium", "PatientEdit", 19);
        Row("owner", "Analgesic", "OwnerEdit", 19);
        Row("new patient", "CRI", "NewPatientButton", 19);
    }
    void helpContexts() {
        QFETCH(QString, page);
        QFETCH(QString, focused);
        QFETCH(int, context);
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        // A widget gets the keyboard focus only in the active window; otherwise focusWidget()
        // below could be null.
        form->activateWindow();
        // Analgesic is the page in front at the start, so it needs no click.
        if (page != "Analgesic")
            WindowFixture::ClickTab(form->PageControl, page);
        fixture->Control(focused)->setFocus();
        // The key goes to the widget that really has the focus, which for a compound control may
        // be an inner part and not the control named in the row. The help number must be found
        // from there too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        // Comparing the whole list shows that F1 asks for help exactly once, and does not also ask
        // again for an enclosing control.
        QCOMPARE(fixture->helpContexts, QList<int>{context});
        QCOMPARE(fixture->helpFiles, QStringList{"PellarinHelp.HLP"});
    }

    void helpMenuAsksForTheOverview() {
        fixture->UseDataFile("");
        TForm1* form = fixture->Start();
        // KilosEdit has help number 10 of its own. The focus is put there to show that the menu
        // entry asks for 0 regardless of it.
        form->KilosEdit->setFocus();
        form->Help1->trigger();
        QCOMPARE(fixture->helpContexts, QList<int>{0});
    }

    void closingWritesNothing() {
        fixture->UseDataFile(AllCategories);
        TForm1* form = fixture->Start();
        // A changed weight is the kind of entry that a form might save on closing, so one is made
        // before the form is closed.
        WindowFixture::Type(form->KilosEdit, "12");
        form->close();
        // Work that closing has put off until later gets its turn here, so that a late write would
        // still be noticed.
        QApplication::processEvents();
        QCOMPARE(fixture->ReadFile("drugs.dat"), AllCategories);
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("drugs.dat")));
        // No second file may appear beside the data file after a session that changed no drug.
        QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
    }
};

// This makes the application object and runs the slots. The moc output is included after it
// because a class with Q_OBJECT that is defined in a .cpp file has its meta-object code generated
// for that file; without the include the program does not link.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
