// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filewatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// As another copy of the program changes it: a new file renamed over it.
void Replace(const QString& path, const QByteArray& bytes) {
    Put(path + ".new", bytes);
    QVERIFY(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)) == 0);
}

} // namespace

class TestFileWatch : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QWidget> window;
    TFileWatch* watch = nullptr;
    int told = 0;

    QString Path(const QString& name) const { return dir->filePath(name); }
    // The watch of a shown window on drugs.dat, begun.
    void Watch() {
        Put(Path("drugs.dat"), "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
        window = std::make_unique<QWidget>();
        window->show();
        watch = new TFileWatch(window.get());
        watch->OnChange = [this](TObject*) { ++told; };
        watch->SetFileName(QFile::encodeName(Path("drugs.dat")).toStdString());
        QTest::qWait(400);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        told = 0;
    }
    void cleanup() {
        window.reset();
        dir.reset();
    }

    // An office suite's lock files or a sync tool change the folder all the time: the data
    // file's change is told all the same, within a second.
    void otherFilesNeverDelayAChange() {
        Watch();
        QElapsedTimer clock;
        clock.start();
        qint64 changedAt = -1, toldAt = -1;
        for (int i = 0; clock.elapsed() < 2500; ++i) {
            Put(Path(".~lock.letter.odt#"), QByteArray::number(i));
            if (i == 3) {
                Replace(Path("drugs.dat"), "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n");
                changedAt = clock.elapsed();
            }
            if (told > 0 && toldAt < 0)
                toldAt = clock.elapsed();
            QTest::qWait(100);
        }
        QCOMPARE(told, 1);
        QVERIFY2(toldAt - changedAt < 1000, qPrintable(QString::number(toldAt - changedAt)));
    }

    // The file itself rewritten again and again: told while it goes on, not only after it.
    void aRunOfChangesIsToldWithinASecond() {
        Watch();
        QElapsedTimer clock;
        clock.start();
        qint64 toldAt = -1;
        for (int i = 0; clock.elapsed() < 2000; ++i) {
            Replace(Path("drugs.dat"), "SEDATIVE\r\nDiazepam\r\n" + QByteArray::number(i) + "\r\n");
            if (told > 0 && toldAt < 0)
                toldAt = clock.elapsed();
            QTest::qWait(100);
        }
        QVERIFY2(toldAt >= 0 && toldAt < 1300, qPrintable(QString::number(toldAt)));
    }

    // A change made on another machine sends no event here: the looks find it, while the window
    // is shown.
    void changeOfAnotherMachine() {
        Watch();
        watch->IgnoreKernelEvents();
        window->hide();
        Replace(Path("drugs.dat"), "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n");
        QTest::qWait(2500);
        QCOMPARE(told, 0);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(told, 1, 5000);

        // Its own change is nothing to tell.
        Replace(Path("drugs.dat"), "SEDATIVE\r\nDiazepam\r\n1\r\n5\r\n");
        watch->Acknowledge();
        QTest::qWait(2500);
        QCOMPARE(told, 1);
    }
};

QTEST_MAIN(TestFileWatch)
#include "test_filewatch.moc"
