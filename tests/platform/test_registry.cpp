// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"
#include "platform/sysutils.h"

#include "table.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRegistry : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Reads the setting through QSettings and not through TRegIniFile, so the tests also pin where
    // a value is stored: section and name joined by a slash.
    static QVariant Stored() {
        return QSettings("Quillfen", "Pellarin").value("filename/doserates");
    }

private slots:
    void init() {
        // setPath affects settings objects made after it, so it comes first. The user's own
        // settings stay untouched, and clear() lets each row start empty.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings("Quillfen", "Pellarin").clear();
    }

    void missingValueGivesTheDefault() {
        TRegIniFile registry("Software\\Quillfen\\Pellarin");
        QCOMPARE(registry.ReadString("filename", "doserates", "fail"), "fail");
        QVERIFY(!registry.ValueExists("filename", "doserates"));
    }

    // In a settings file a bare comma separates list items, so the second row checks that a path
    // with one comes back as a single string.
    void writtenValueReadsBack_data() {
        QTest::addColumn<QString>("value");
        Row("path", "/home/vet/drugs.dat");
        Row("comma and spaces", "/home/vet/my drugs, 2026.dat");
        Row("empty", "");
    }
    void writtenValueReadsBack() {
        QFETCH(QString, value);
        TRegIniFile("Software\\Quillfen\\Pellarin")
            .WriteString("filename", "doserates", value.toStdString());
        QCOMPARE(Stored(), QVariant(value));
        TRegIniFile registry("Software\\Quillfen\\Pellarin");
        QCOMPARE(QString::fromStdString(registry.ReadString("filename", "doserates", "fail")),
                 value);
        // An empty value is there, unlike a missing one.
        QVERIFY(registry.ValueExists("filename", "doserates"));
    }

    void valueOfAnotherTypeIsAnError() {
        // A list is no string. Unlike a missing value, it must raise and not quietly give the
        // default.
        QSettings("Quillfen", "Pellarin").setValue("filename/doserates", QStringList{"a", "b"});
        TRegIniFile registry("Software\\Quillfen\\Pellarin");
        QCOMPARE(Raised<ERegistryException>(
                     [&] { registry.ReadString("filename", "doserates", "fail"); }),
                 "Invalid data type for 'doserates'");
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
