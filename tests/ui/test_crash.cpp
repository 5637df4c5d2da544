// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of the data file killed at random points: whatever moment a copy of the program
// dies at, the file holds the old or the new content byte for byte, the next change is not
// kept waiting, and nothing is left beside the file after it.
#include "window_fixture.h"

#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

namespace {

const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
const QByteArray Pethidine = "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";
const QByteArray Ketamine = "ANALGESIC\r\nKetamine\r\n1\r\n10\r\n";

// The steps of a safe replace, which every change makes.
const QStringList ReplaceSteps = {"Create", "Permissions", "Write", "Sync", "Close", "Rename"};

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void killedChangeLeavesOldOrNewFile_data();
    void killedChangeLeavesOldOrNewFile();
};

void TestCrash::killedChangeLeavesOldOrNewFile_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("trials");

    const struct {
        const char* name;
        const char* action;
        QByteArray before;
        QByteArray after;
        QStringList steps;
    } changes[] = {
        {"overwrite", "overwrite", Stock,
         "ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"
         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n",
         ReplaceSteps},
        {"delete", "delete", Stock,
         "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n",
         ReplaceSteps},
        {"append", "add", Stock, Stock + Pethidine, ReplaceSteps},
        {"append after Ctrl-Z", "add", Stock + "\x1a", Stock + Pethidine + "\x1a", ReplaceSteps},
    };
    // At each step a few times, and anywhere in the change many times.
    for (const auto& change : changes) {
        for (const QString& step : change.steps)
            QTest::addRow("%s, at %s", change.name, qPrintable(step))
                << change.action << change.before << change.after << step << 8;
        QTest::addRow("%s, anywhere", change.name)
            << change.action << change.before << change.after << "anywhere" << 20;
    }
}

void TestCrash::killedChangeLeavesOldOrNewFile() {
    QFETCH(QString, action);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, step);
    QFETCH(int, trials);

    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    int leftOld = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const QString where = QString("trial %1 of seed %2").arg(trial).arg(seed);
        WindowFixture fixture;
        fixture.UseDataFile(before);
        // The killed copy's own temporary folder goes with the fixture's.
        QVERIFY(QDir().mkpath(fixture.Path("copy-tmp")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", fixture.Path("copy-tmp"));

        QProcess copy;
        copy.setProcessEnvironment(environment);
        copy.start(QCoreApplication::applicationDirPath() + "/store_copy",
                   {"crash", fixture.Path("drugs.dat"), action, step == "anywhere" ? "" : step});
        QVERIFY2(copy.waitForReadyRead(20000), qPrintable(where));
        QCOMPARE(copy.readLine(), QByteArray("ready\n"));
        copy.write("go\n");
        QVERIFY(copy.waitForBytesWritten(5000));
        if (step == "anywhere") {
            QThread::usleep(random.bounded(25000));
        } else {
            QVERIFY2(copy.waitForReadyRead(10000), qPrintable(where + ": the step never came"));
            QCOMPARE(copy.readLine(), QByteArray("at\n"));
            QThread::usleep(random.bounded(4000));
        }
        copy.kill();
        QVERIFY(copy.waitForFinished(10000));

        const QByteArray left = fixture.ReadFile("drugs.dat");
        QVERIFY2(left == before || left == after,
                 qPrintable(where + ": " + left.toPercentEncoding()));
        leftOld += left == before;

        // The next change, by a copy started afterwards, waits at most the usual time.
        SetLockWait(-1);
        TForm1* form = fixture.Start();
        WindowFixture::Type(form->NewDrug, "Ketamine");
        WindowFixture::Type(form->MgPerKgEdit, "1");
        WindowFixture::Type(form->MgPerMlEdit, "10");
        QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
        QVERIFY2(fixture.Seen().isEmpty(), qPrintable(where + ": " + fixture.Seen().join("; ")));
        const QByteArray expected =
            left.endsWith('\x1a') ? left.chopped(1) + Ketamine + "\x1a" : left + Ketamine;
        QCOMPARE(fixture.ReadFile("drugs.dat"), expected);
        QVERIFY2(fixture.Folder() == QStringList{"drugs.dat"},
                 qPrintable(where + ": " + fixture.Folder().join(", ")));
        QVERIFY2(fixture.Problems().isEmpty(), qPrintable(fixture.Problems()));
    }
    qInfo("%d trials: %d left the old file, %d the new one", trials, leftOld, trials - leftOld);
}

QTEST_MAIN(TestCrash)
#include "test_crash.moc"
