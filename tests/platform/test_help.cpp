// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/help.h"

#include "table.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWidget>
#include <QtTest>

namespace {

// Finds the help window by its object name. Hidden windows are among the top-level widgets too, so
// a closed help window is still found; the result is null only when none exists.
QWidget* HelpWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpWindow")
            return w;
    return nullptr;
}

// Counts hidden windows as well, so a second window made in place of reusing a hidden one is
// noticed.
int HelpWindowCount() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpWindow")
            ++count;
    return count;
}

QTextBrowser* HelpBrowser() {
    QWidget* window = HelpWindow();
    return window ? window->findChild<QTextBrowser*>("HelpBrowser") : nullptr;
}

} // namespace

// The help window outlives the test that opened it, as the tests share one process. Each test that
// looks at the window therefore asks for its own topic first and does not rely on what an earlier
// one left on show.
class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void documentFolderBesideTheProgram();
    void documentFolderInTheDataFolders_data();
    void documentFolderInTheDataFolders();
    void topicOfEachContext_data();
    void topicOfEachContext();
    void oneWindowServesEveryTopic();
    void escapeClosesTheWindow();
    void linkLeadsToAnotherTopic();
    void everyLinkLeadsToATopic_data();
    void everyLinkLeadsToATopic();
    void missingTopicOrDocument_data();
    void missingTopicOrDocument();
};

void TestHelp::documentFolderBesideTheProgram() {
    const QString expected = QCoreApplication::applicationDirPath() + "/help/PellarinHelp";
    QCOMPARE(QString::fromStdString(HelpDocumentFolder("PellarinHelp.HLP")), expected);
    // A backslash is no path separator on Linux, so the lookup must itself cut a Windows path down
    // to the file's name. With or without folder and extension, the same document is found.
    QCOMPARE(QString::fromStdString(HelpDocumentFolder("C:\\Program Files\\PellarinHelp.HLP")),
             expected);
    QCOMPARE(QString::fromStdString(HelpDocumentFolder("PellarinHelp")), expected);
}

void TestHelp::documentFolderInTheDataFolders_data() {
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("title");

    // Each folder's topic is titled with the folder, so the title tells which one is shown.
    Row("user's", "OtherHelp.HLP", QStringList{"home"}, "Pellarin Help - home");
    Row("system's", "OtherHelp.HLP", QStringList{"system2"}, "Pellarin Help - system2");
    Row("user's first", "OtherHelp.HLP", QStringList{"system1", "home"}, "Pellarin Help - home");
    // The folders are made in the order system2, system1, but XDG_DATA_DIRS names system1 first,
    // and that order decides.
    Row("systems' in order", "OtherHelp.HLP", QStringList{"system2", "system1"},
        "Pellarin Help - system1");
    // This document also exists beside the program, and that copy wins over both data folders.
    Row("beside the program first", "PellarinHelp.HLP", QStringList{"home", "system1"},
        "Pellarin Help - Using Pellarin");
}

void TestHelp::documentFolderInTheDataFolders() {
    QFETCH(QString, helpFile);
    QFETCH(QStringList, folders);
    QFETCH(QString, title);
    QTemporaryDir data;
    // The environment belongs to the whole process, so the values are kept to be put back for the
    // tests that follow.
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath("home")));
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(data.filePath("system1") + ':' + data.filePath("system2")));
    // Drops the last extension: OtherHelp.HLP is looked for in a folder named OtherHelp.
    const QString document = QFileInfo(helpFile).completeBaseName();
    for (const QString& folder : folders) {
        const QString path = data.filePath(folder + "/pellarin/help/" + document);
        QVERIFY(QDir().mkpath(path));
        // Context 0 is read from topic-0.html. The file object ends with each turn of the loop,
        // which closes the file and writes out its text before the help is asked for.
        QFile topic(path + "/topic-0.html");
        QVERIFY(topic.open(QIODevice::WriteOnly));
        topic.write("<html><head><title>" + folder.toUtf8() + "</title></head></html>");
    }

    // The result is kept and checked only after the environment is restored, because a failing
    // QVERIFY leaves the function at once.
    const bool shown = ShowHelpTopic(helpFile.toStdString(), 0);
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);

    QVERIFY(shown);
    QCOMPARE(HelpWindow()->windowTitle(), title);
}

// Each row pairs a context with its window title and a phrase from the topic's text, so a right
// title over a wrong page is caught.
void TestHelp::topicOfEachContext_data() {
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("phrase");

    Row("overview", 0, "Pellarin Help - Using Pellarin",
        "dose (ml) = dose rate (mg/kg) \u00d7 weight (kg) \u00f7 "
        "concentration (mg/ml)");
    Row("drug lists", 3, "Pellarin Help - Drug lists", "Delete Methadone from the Analgesic list?");
    Row("pages", 4, "Pellarin Help - Pages", "only the weight fields, kg and g, stay usable");
    Row("adding", 5, "Pellarin Help - Adding a drug", "0.0025 is stored as 0.0025");
    Row("dose rate", 8, "Pellarin Help - Dose rate (mg/kg)",
        "milligrams of drug to give per kilogram of body weight");
    Row("concentration", 9, "Pellarin Help - Concentration (mg/ml)", "must be greater than 0");
    Row("weight", 10, "Pellarin Help - Weight (kg and g)", "3 kg and 250 g are 3.25 kg");
    Row("dose", 11, "Pellarin Help - Dose needed", "rounded to 2 decimal places");
    // toPlainText puts each text block on a line of its own, so the line breaks in the phrase
    // check that these values follow one another in this order.
    Row("serum potassium", 13, "Pellarin Help - Serum potassium",
        "< 2 mmol/litre\n40\n20\nTotal volume 520 ml");
    Row("drip rate", 14, "Pellarin Help - Drip rate", "70 kg\n< 2 mmol/litre\n40\n455");
    Row("dose ranges", 18, "Pellarin Help - Dose ranges",
        "1.5 mg/kg is above the limit of 1 mg/kg for a dog.");
}

void TestHelp::topicOfEachContext() {
    QFETCH(int, context);
    QFETCH(QString, title);
    QFETCH(QString, phrase);

    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", context));

    QWidget* window = HelpWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The user must be able to go on working in the program while the help is open.
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), title);
    QTextBrowser* browser = HelpBrowser();
    QVERIFY(browser);
    const QString text = browser->toPlainText();
    QVERIFY2(text.contains(phrase), qPrintable(text));
}

void TestHelp::oneWindowServesEveryTopic() {
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 13));
    // Hidden first, so the next request has to bring the same window back and not merely change
    // its text.
    HelpWindow()->hide();
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 11));

    QCOMPARE(HelpWindowCount(), 1);
    QVERIFY(HelpWindow()->isVisible());
    QCOMPARE(HelpWindow()->windowTitle(), QString("Pellarin Help - Dose needed"));
    // This phrase stands in topic 13, so its absence shows that the old text was replaced.
    QVERIFY(!HelpBrowser()->toPlainText().contains("Total volume 520 ml"));
}

void TestHelp::escapeClosesTheWindow() {
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 11));
    QWidget* window = HelpWindow();
    window->activateWindow();
    // Activation is up to the window system and takes effect later, so the test waits before it
    // sends keys.
    QVERIFY(QTest::qWaitForWindowActive(window));
    HelpBrowser()->setFocus();

    // The key goes to the browser, not to the window: Escape has to work while the text has the
    // focus.
    QTest::keyClick(HelpBrowser(), Qt::Key_Escape);
    // The window pointer is used again below, so closing must hide the window and not delete it.
    QVERIFY(!window->isVisible());

    // Shown again, it answers Escape again.
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 13));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(HelpBrowser(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

void TestHelp::linkLeadsToAnotherTopic() {
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 0));
    QTextBrowser* browser = HelpBrowser();
    // The search path is what lets the relative address below be found in the document's folder.
    QVERIFY(browser->searchPaths().contains(
        QString::fromStdString(HelpDocumentFolder("PellarinHelp.HLP"))));

    // Stands in for a click on a link. ShowHelpTopic is not called, so the title has to follow the
    // browser's own change of page.
    browser->setSource(QUrl("topic-14.html"));

    QCOMPARE(HelpWindow()->windowTitle(), QString("Pellarin Help - Drip rate"));
    QVERIFY(browser->toPlainText().contains("455"));
}

void TestHelp::everyLinkLeadsToATopic_data() {
    QTest::addColumn<int>("context");
    // The same contexts as in topicOfEachContext_data; a new topic has to be added to both.
    for (int context : {0, 3, 4, 5, 8, 9, 10, 11, 13, 14, 18})
        QTest::addRow("topic %d", context) << context;
}

void TestHelp::everyLinkLeadsToATopic() {
    QFETCH(int, context);
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", context));
    const QDir folder(QString::fromStdString(HelpDocumentFolder("PellarinHelp.HLP")));

    QStringList links;
    // A link is a character format, not an element of its own, so every fragment of every block is
    // asked for its address. One link may span several fragments, hence the check for duplicates.
    for (QTextBlock block = HelpBrowser()->document()->begin(); block.isValid();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && !links.contains(href))
                links << href;
        }
    }

    // Without this, a page with no links at all would pass, as the loop below would check nothing.
    QVERIFY(!links.isEmpty());
    // The whole address is taken as a file name in the help folder, so a link with a "#" part or
    // to a web page would fail here.
    for (const QString& href : links)
        QVERIFY2(folder.exists(href), qPrintable(href));
}

// Two failures are told apart: the document's folder exists but has no topic for the context, or
// there is no such folder.
void TestHelp::missingTopicOrDocument_data() {
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<int>("context");
    QTest::addColumn<bool>("folderFound");

    Row("unknown context", "PellarinHelp.HLP", 99, true);
    Row("negative context", "PellarinHelp.HLP", -1, true);
    Row("context without a topic", "PellarinHelp.HLP", 1, true);
    Row("unknown document", "OtherHelp.HLP", 0, false);
    Row("empty name", "", 0, false);
    // Without its extension the name is ".", which would lead to the help folder itself; it must
    // count as not found.
    Row("name of the help folder itself", "..HLP", 0, false);
}

void TestHelp::missingTopicOrDocument() {
    QFETCH(QString, helpFile);
    QFETCH(int, context);
    QFETCH(bool, folderFound);

    // Puts a known topic on show, for the last check to compare with.
    QVERIFY(ShowHelpTopic("PellarinHelp.HLP", 3));
    const std::string name = helpFile.toStdString();

    QCOMPARE(HelpDocumentFolder(name).empty(), !folderFound);
    QVERIFY(!ShowHelpTopic(name, context));
    // A failed request leaves the topic on show as it was.
    QCOMPARE(HelpWindow()->windowTitle(), QString("Pellarin Help - Drug lists"));
}

QTEST_MAIN(TestHelp)
#include "test_help.moc"
