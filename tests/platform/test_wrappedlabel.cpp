// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wrappedlabel.h"
#include "table.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

// Tests a label that cuts its caption to the space it has, colours warnings and announces them to
// assistive technology. The tests set size and properties first, then call Loaded, then change
// captions or the palette and look at what the label shows. Palette and accessibility hook belong
// to the whole application, so each test that changes one puts it back before its comparisons.
// This function supplies the dark palette for the contrast test.
QPalette Dark() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    return dark;
}

} // namespace

class TestWrappedLabel : public QObject {
    Q_OBJECT

private slots:
    void textThatDoesNotFitIsCutWithAnEllipsis() {
        TWrappedLabel label;
        // Room for two lines of text at a width of 120, measured in the label's own font so that
        // the test holds for other fonts.
        label.resize(120, 2 * label.fontMetrics().lineSpacing() + 2);
        label.Loaded();
        // Qt delivers resize events at once only to a visible widget, and the resize near the end
        // counts on that.
        label.show();
        label.SetCaption("Dog: 0.2 mg/kg");
        QCOMPARE(label.text(), "Dog: 0.2 mg/kg");
        QCOMPARE(label.toolTip(), "");
        const QString longer =
            "Dog: 0.2\u20130.5 mg/kg; at most 1 mg/kg and 10 mg a dose. IV or IM, "
            "every 4 h, never with other opioids.";
        label.SetCaption(longer.toStdString());
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        // Without the ellipsis, what is left must be the unchanged beginning of the caption.
        QVERIFY(longer.startsWith(label.text().chopped(1)));
        // The cut text has to fit the label at its present width, not merely be shorter.
        QVERIFY(label.heightForWidth(label.width()) <= label.height());
        // The full text stays within reach while it is cut: in the tooltip, in Caption() and in
        // the accessible description.
        QCOMPARE(label.toolTip(), longer);
        QCOMPARE(QString::fromStdString(label.Caption()), longer);
        QCOMPARE(label.accessibleDescription(), longer);
        // Room enough brings the whole text back.
        label.resize(1000, label.height());
        QCOMPARE(label.text(), longer);
        QCOMPARE(label.toolTip(), "");
    }

    void warningColourKeepsItsContrast_data() {
        QTest::addColumn<bool>("dark");
        Row("light palette", false);
        Row("dark palette", true);
    }
    void warningColourKeepsItsContrast() {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        QWidget window;
        auto* label = new TWrappedLabel(&window);
        label->setProperty("Warning", true);
        label->Loaded();
        // Changed after Loaded, so the label has to follow a switch of palette while it is in use.
        if (dark)
            QApplication::setPalette(Dark());
        QApplication::processEvents();
        const QColor text = label->palette().color(QPalette::Active, QPalette::WindowText);
        const QColor ground = label->palette().color(QPalette::Active, QPalette::Window);
        // Restored before the first check, since a failing one leaves the test and the dark
        // palette would reach the next.
        QApplication::setPalette(before);
        // The background must stay the palette's own; contrast is gained through the text colour
        // alone.
        QCOMPARE(ground, dark ? QColor(53, 53, 53) : before.color(QPalette::Window));
        QVERIFY2(ContrastRatio(text, ground) >= 4.5,
                 qPrintable(QString::number(ContrastRatio(text, ground))));
        // A red, not the palette's own text colour.
        QVERIFY(text.red() > text.green() + 60);
    }

    // Said after what set it, once for the latest text; a plain caption, or one the caller
    // tells itself, is not said.
    void newWarningIsAnnounced() {
        QWidget window;
        auto* warning = new TWrappedLabel(&window);
        warning->setAccessibleName("Dose warning");
        warning->setProperty("Warning", true);
        warning->Loaded();
        auto* plain = new TWrappedLabel(&window);
        plain->Loaded();
        QStringList heard;
        // Only ObjectShow events count as announcements. In them the label's accessible name
        // arrives as the description and the caption as the name.
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            if (event.type() == QAccessible::ObjectShow)
                heard << event.accessibleInterface()->text(QAccessible::Description) + ": " +
                             event.accessibleInterface()->text(QAccessible::Name);
        });
        warning->SetCaption("Above the usual range");
        // Replaces the first warning before any event has run, so only this text may be heard.
        warning->SetCaption("Below the usual range");
        plain->SetCaption("Dog: 0.2 mg/kg");
        QApplication::processEvents();
        // The false keeps the label from announcing this caption, and the empty one after it has
        // nothing to say.
        warning->SetCaption("Never given", false);
        warning->SetCaption("");
        QApplication::processEvents();
        SetAccessibilityHook(nullptr);
        QCOMPARE(heard, QStringList{"Dose warning: Below the usual range"});
    }
};

QTEST_MAIN(TestWrappedLabel)
#include "test_wrappedlabel.moc"
