#include "window_fixture.h"

#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() {
        const QString problems = fixture->Problems();
        fixture.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void storedPathToWritableFileShowsNoDialog() {
        fixture->UseDataFile("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
        TForm1* form = fixture->Start();
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Morphine"});
        QVERIFY(fixture->shown.isEmpty());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
