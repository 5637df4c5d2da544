// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include "table.h"

#include <QtTest>

namespace {

QString Q(const std::string& path) {
    return QString::fromLocal8Bit(path);
}

QStringList Q(const std::vector<std::string>& paths) {
    QStringList list;
    for (const std::string& path : paths)
        list << Q(path);
    return list;
}

// A null string removes the variable, while an empty one sets it to nothing. The "defaults" row
// depends on this, as it needs the XDG variables unset.
void SetEnvironment(const char* name, const QString& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

} // namespace

// The environment is shared by the whole process: it is saved once before the first test and put
// back after each data row.
class TestPaths : public QObject {
    Q_OBJECT
    QByteArray savedHome, savedDataHome, savedDataDirs;

private slots:
    void initTestCase() {
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        savedDataDirs = qgetenv("XDG_DATA_DIRS");
    }
    // Qt Test runs this after a failed check too, so one row's folders do not leak into the next.
    void cleanup() {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }

    void dataFolders_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("dataDirs");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("xdg");

        // With both XDG variables unset, the user's folder comes from HOME and the system's from
        // the standard's defaults, the user's first.
        Row("defaults", "/home/vet", QString(), QString(), "/home/vet/.local/share/pellarin",
            QStringList{"/home/vet/.local/share/pellarin", "/usr/local/share/pellarin",
                        "/usr/share/pellarin"});
        // The slash at the end of "/srv/share/" must not be doubled in the result.
        Row("set", "/home/vet", "/data/vet", "/opt/share:/srv/share/", "/data/vet/pellarin",
            QStringList{"/data/vet/pellarin", "/opt/share/pellarin", "/srv/share/pellarin"});
    }
    void dataFolders() {
        QFETCH(QString, home);
        QFETCH(QString, dataHome);
        QFETCH(QString, dataDirs);
        QFETCH(QString, user);
        QFETCH(QStringList, xdg);
        SetEnvironment("HOME", home);
        SetEnvironment("XDG_DATA_HOME", dataHome);
        SetEnvironment("XDG_DATA_DIRS", dataDirs);

        QCOMPARE(Q(UserDataFolder()), user);
        QCOMPARE(Q(XdgDataFolders()), xdg);
    }

    // A slash is put in only where the folder does not end in one: "/" gives
    // "/dose_rate_report.rtf", not "//dose_rate_report.rtf".
    void pathIn_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        Row("folder", "/srv/vet", "/srv/vet/dose_rate_report.rtf");
        Row("root", "/", "/dose_rate_report.rtf");
        Row("trailing slash", "/srv/vet/", "/srv/vet/dose_rate_report.rtf");
    }
    void pathIn() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(Q(PathIn(folder.toStdString(), "dose_rate_report.rtf")), path);
    }

    // The test runs from build/tests/, as the program from <prefix>/bin/.
    void installedFolderBesideTheProgram() {
        // The last folder of the program's path gives way to share/pellarin: build/tests leads to
        // build/share/pellarin. The build folder is a string literal fixed at compile time, so the
        // test holds only for a program run from its own build tree.
        QCOMPARE(Q(InstalledDataFolder()), QStringLiteral(PELLARIN_BUILD_DIR "/share/pellarin"));
    }
};

QTEST_MAIN(TestPaths)
#include "test_paths.moc"
