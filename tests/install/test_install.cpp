// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a practice gets it: installed by cmake --install and unpacked from the .deb,
// then started from an unrelated folder with a probe loaded into it that uses it (probe.cpp).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Makes two copies of the program under one temporary folder, one by installing the build and one
// by unpacking its package, and tests both. Set-up must succeed first, since the tests take their
// paths from it. Outside tools do most of the looking: Run starts each and returns its exit code
// and output, and small helpers cut that output into lines or single fields to compare. The last
// test starts the program itself with a home folder made for the run, then compares what the probe
// printed, the text of the PDF and the drug file with what is expected.
const QStringList Installed = {
    "bin/pellarin",
    "share/applications/org.quillfen.Pellarin.desktop",
    "share/doc/pellarin/changelog.gz",
    "share/doc/pellarin/copyright",
    "share/icons/hicolor/128x128/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/16x16/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/22x22/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/24x24/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/256x256/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/32x32/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/48x48/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/64x64/apps/org.quillfen.Pellarin.png",
    "share/icons/hicolor/scalable/apps/org.quillfen.Pellarin.svg",
    "share/man/man1/pellarin.1.gz",
    "share/metainfo/org.quillfen.Pellarin.metainfo.xml",
    "share/pellarin/dose_rate_report.rtf",
    "share/pellarin/help/PellarinHelp/topic-0.html",
    "share/pellarin/help/PellarinHelp/topic-10.html",
    "share/pellarin/help/PellarinHelp/topic-11.html",
    "share/pellarin/help/PellarinHelp/topic-13.html",
    "share/pellarin/help/PellarinHelp/topic-14.html",
    "share/pellarin/help/PellarinHelp/topic-15.html",
    "share/pellarin/help/PellarinHelp/topic-18.html",
    "share/pellarin/help/PellarinHelp/topic-19.html",
    "share/pellarin/help/PellarinHelp/topic-3.html",
    "share/pellarin/help/PellarinHelp/topic-4.html",
    "share/pellarin/help/PellarinHelp/topic-5.html",
    "share/pellarin/help/PellarinHelp/topic-8.html",
    "share/pellarin/help/PellarinHelp/topic-9.html",
};

// The program opens this through its settings, and the report's "Type: ANALGESIC" comes from the
// first line. The bytes, CR LF included, are compared again after the run.
const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";

// The installed sample template followed by the report of 5 mg/kg, 50 mg/ml, 3 kg 250 g.
const QStringList SampleReport = {
    "Dose calculation",
    "Practice: ______________________________",
    "Vet/nurse: ______________________________ Date: ______________",
    "Doses by body weight \u2013 check each one before giving it.",
    "Weight: 3.25 kg",
    "Date: (the minute it was printed)",
    "User: (the user running the tests)",
    "Type: ANALGESIC",
    "Name: (no drug selected)",
    "mg/kg: 5",
    "conc: 50 mg/ml",
    "weight: 3.25 kg",
    "mg/kg * weight: 16.25",
    "/concentration: 50 mg/ml",
    "Dose: 0.32 ml",
    "1",
};

// An exit code of -1 means that the program did not start, crashed or ran out of time, so a check
// for 0 fails in those cases too.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for five minutes at most. An empty folder leaves the child in the
// test's own working folder.
Result Run(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QString& folder = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Result result;
    // Also false when the program could not be started, so a missing tool is reported here as one
    // that did not finish.
    if (!process.waitForFinished(300000)) {
        process.kill();
        // Waits for the killed process to be gone, so that what it wrote before then can still be
        // read below.
        process.waitForFinished();
        result.err = program + " did not finish\n";
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    // Appended, to keep the message set above when the time ran out.
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Lists files by their path below root. Hidden files and broken links are included, so that strays
// show up; folders are not, so an empty one goes unnoticed.
QStringList Files(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order. Lists compared with this one must be sorted the same way, by
    // character code: "128x128" comes before "16x16".
    files.sort();
    return files;
}

// Drops blank lines and turns each run of white space into one space, so that column widths and
// page margins do not matter. The form feed that pdftotext puts after a page counts as white space
// too.
QStringList Lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

// Returns the first group of the first match, or an empty string when nothing matches. The
// multiline option lets ^ and $ match at each line of the text.
QString Field(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
}

// A file that cannot be opened gives a text that no expected content equals, so the comparison
// fails and shows why. An empty file gives empty bytes.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : "<missing>";
}

// Makes the parent folders first, as QFile does not create them. False if any step fails or fewer
// bytes were taken than given.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    // The installed tree, the "usr" folder of the unpacked package, and the package file. All
    // three are empty until initTestCase has set them.
    QString prefix, unpacked, deb;

private slots:
    // Qt Test runs this before the other tests and runs none of them if it fails.
    void initTestCase() {
        QVERIFY(root.isValid());
        prefix = root.filePath("prefix");
        const Result install =
            Run(CMAKE_COMMAND_PATH, {"--install", PELLARIN_BUILD_DIR, "--prefix", prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));

        // -B sends the package to the temporary folder, so that the count below sees only what
        // this run made.
        const Result pack =
            Run(CPACK_COMMAND_PATH, {"--config", PELLARIN_BUILD_DIR "/CPackConfig.cmake", "-B",
                                     root.filePath("package")});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.out + pack.err));
        const QStringList debs = QDir(root.filePath("package")).entryList({"*.deb"});
        // Checked before debs[0] is read, as an empty list has no first item.
        QCOMPARE(debs.size(), 1);
        deb = root.filePath("package/" + debs[0]);
        // Unpacked where the machine allows, rather than installed into the system.
        const Result unpack = Run("dpkg-deb", {"-x", deb, root.filePath("unpacked")});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
        // The package holds paths from the root of the system. Starting at "usr" gives both copies
        // the same layout of bin and share.
        unpacked = root.filePath("unpacked/usr");
    }

    void installsItsFilesAndNothingElse_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("files");
        // The package carries one file more than the plain install. It goes in at the end, so the
        // list is sorted again to match the order of Files.
        QStringList inDeb = Installed;
        inDeb << "share/lintian/overrides/pellarin";
        inDeb.sort();
        // Installed is used here without sorting, so new entries must be put in their sorted
        // place.
        QTest::newRow("cmake --install") << "prefix" << Installed;
        QTest::newRow(".deb") << "unpacked/usr" << inDeb;
    }
    void installsItsFilesAndNothingElse() {
        QFETCH(QString, where);
        QFETCH(QStringList, files);
        const QString top = root.filePath(where);
        QCOMPARE(Files(top), files);
        QVERIFY(QFileInfo(top + "/bin/pellarin").isExecutable());
        // The names come from the list just compared with the folder, so every icon looked at here
        // exists.
        for (const QString& file : Installed.filter(".png")) {
            const QImage icon(top + '/' + file);
            // Field 3 of "share/icons/hicolor/48x48/apps/..." is "48x48", counting from 0. An
            // image that cannot be read has no size and gives "0x0", which fails as well.
            QCOMPARE(QString("%1x%2").arg(icon.width()).arg(icon.height()),
                     file.section('/', 3, 3));
        }
    }

    void validatorsAcceptDesktopFiles_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry")
            << "desktop-file-validate"
            << QStringList{"share/applications/org.quillfen.Pellarin.desktop"};
        // --no-net keeps the result from depending on a connection; --pedantic reports the
        // smallest complaints too.
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{
                                         "validate", "--pedantic", "--no-net",
                                         "share/metainfo/org.quillfen.Pellarin.metainfo.xml"};
    }
    void validatorsAcceptDesktopFiles() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        // These two tools are optional: without them the row is skipped, while a missing lintian
        // fails its test.
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            QSKIP(qPrintable(tool + " is not installed"));
        // Run from the installed tree, because the file arguments are relative to it.
        const Result check =
            Run(program, arguments, QProcessEnvironment::systemEnvironment(), prefix);
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    // The launcher, the icon, the metainfo and the package name each other consistently.
    void desktopFilesPointAtEachOther() {
        const QString entry = Read(prefix + "/share/applications/org.quillfen.Pellarin.desktop");
        const QString metainfo =
            Read(prefix + "/share/metainfo/org.quillfen.Pellarin.metainfo.xml");
        const QString version = Run("dpkg-deb", {"-f", deb, "Version"}).out.trimmed();

        // Takes only the first word of Exec, leaving out any arguments. If there is no such line
        // the path ends at "bin/", a folder, and isFile fails.
        const QFileInfo program(prefix + "/bin/" + Field(entry, "^Exec=(\\S+)"));
        QVERIFY(program.isFile() && program.isExecutable());
        // Icon holds a bare name, without folder or extension, so both the drawing and one of the
        // fixed sizes are looked up under it.
        const QString icon = Field(entry, "^Icon=(.+)$");
        QVERIFY(QFile::exists(prefix + "/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
        QVERIFY(QFile::exists(prefix + "/share/icons/hicolor/48x48/apps/" + icon + ".png"));
        QCOMPARE(Field(metainfo, "<launchable type=\"desktop-id\">([^<]+)<"),
                 QStringLiteral("org.quillfen.Pellarin.desktop"));
        // Field takes the first match, so the release being packaged has to stand first in the
        // metainfo.
        QCOMPARE(Field(metainfo, "<release version=\"([^\"]+)\""), version);
        QCOMPARE(version, QStringLiteral(PELLARIN_VERSION));
    }

    // The changelog and the manual page name the version the package has.
    void documentsTellThePackagesVersion() {
        const QString changelog = root.filePath("changelog");
        // Unpacked to a file of its own, because the parser below is given a path to read.
        QVERIFY(Write(
            changelog,
            Run("gzip", {"-dc", unpacked + "/share/doc/pellarin/changelog.gz"}).out.toUtf8()));
        const Result parsed = Run("dpkg-parsechangelog", {"-l", changelog, "-S", "Version"});
        QVERIFY2(parsed.exitCode == 0, qPrintable(parsed.err));
        QCOMPARE(parsed.out.trimmed(), QStringLiteral(PELLARIN_VERSION));
        const QString page = Run("gzip", {"-dc", unpacked + "/share/man/man1/pellarin.1.gz"}).out;
        // The page's date has to be there but is not compared; only the version after the name is.
        QCOMPARE(Field(page, "^\\.TH PELLARIN 1 \\S+ \"Pellarin ([^\"]+)\""),
                 QStringLiteral(PELLARIN_VERSION));
    }

    void manualPageReads_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("cmake --install") << "prefix";
        QTest::newRow(".deb") << "unpacked/usr";
    }
    void manualPageReads() {
        QFETCH(QString, where);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points man at this copy, so that a page already installed on the machine is not read
        // instead.
        environment.insert("MANPATH", root.filePath(where + "/share/man"));
        // A fixed width and locale make the layout and the characters the same on each machine.
        environment.insert("MANWIDTH", "80");
        environment.insert("LC_ALL", "C.UTF-8");
        // --warnings sends formatting complaints to standard error, which is why that must be
        // empty as well as the exit code 0.
        const Result man = Run("man", {"--warnings", "pellarin"}, environment);
        QVERIFY2(man.exitCode == 0 && man.err.isEmpty(), qPrintable(man.err));
        const QStringList lines = Lines(man.out);
        // The page header is spread across the width; Lines has closed its gaps to single spaces.
        QCOMPARE(lines.mid(0, 3),
                 QStringList({"PELLARIN(1) User Commands PELLARIN(1)", "NAME",
                              "pellarin - drug doses by body weight and a potassium drip rate"}));
        // contains compares whole lines, so each of these must stand on a line of its own and not
        // merely be mentioned in a sentence.
        for (const QString& line : QStringList{"~/.config/Quillfen/Pellarin.conf",
                                               "/usr/share/pellarin/dose_rate_report.rtf",
                                               "XDG_CONFIG_HOME", "QT_QPA_PLATFORM"})
            QVERIFY2(lines.contains(line), qPrintable(line));
    }

    // Debian's own checker, as a distribution runs it on a package.
    void lintianAcceptsTheDeb() {
        const QString lintian = QStandardPaths::findExecutable("lintian");
        QVERIFY2(!lintian.isEmpty(), "lintian is not installed (tools/setup.sh installs it)");
        // Informational tags are printed but do not fail the run. They are asked for because the
        // hardening check below looks for them in the output.
        const Result check = Run(lintian, {"--fail-on", "error,warning", "--display-info", deb});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        // Each tag overridden says why, in the comment above it.
        const QStringList overrides =
            QString(Read(unpacked + "/share/lintian/overrides/pellarin")).split('\n');
        // Two overrides in a row need a comment each. Testing i > 0 first keeps an override on the
        // first line from reading before the list.
        for (qsizetype i = 0; i < overrides.size(); ++i)
            if (overrides[i].startsWith("pellarin: "))
                QVERIFY2(i > 0 && overrides[i - 1].startsWith("# "), qPrintable(overrides[i]));
        // Only informational to lintian, but the package is built to carry all of it, unless a
        // sanitized or unoptimised build leaves _FORTIFY_SOURCE out.
        if (PELLARIN_FORTIFIED)
            QVERIFY2(!check.out.contains("hardening-"), qPrintable(check.out));
    }

    void debDependsOnQtRuntimeOnly() {
        QCOMPARE(Run("dpkg-deb", {"-f", deb, "Package"}).out.trimmed(), QStringLiteral("pellarin"));
        QStringList names;
        // Each entry reads "name (>= version)" or just "name"; the part before the first space is
        // the name.
        for (const QString& dependency : Run("dpkg-deb", {"-f", deb, "Depends"}).out.split(','))
            names << dependency.trimmed().section(' ', 0, 0);
        QStringList qt = names.filter(QRegularExpression("qt"));
        qt.sort();
        // An exact match, so linking one more Qt module fails here until the list is changed on
        // purpose.
        QCOMPARE(qt, QStringList(
                         {"libqt6core6", "libqt6gui6", "libqt6printsupport6", "libqt6widgets6"}));
        QVERIFY2(names.contains("libc6") && names.contains("libstdc++6"),
                 qPrintable(names.join(',')));
        QVERIFY2(names.filter("-dev").isEmpty(), qPrintable(names.join(',')));
    }

    void startsFromAnotherFolderPrintsAndHelps_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("withSample");
        QTest::newRow("cmake --install") << "prefix" << true;
        QTest::newRow(".deb") << "unpacked/usr" << true;
        QTest::newRow("moved, without its sample template") << "moved" << false;
    }
    // Starts one copy as a new user would and lets the probe work it. With the sample template a
    // PDF is expected; without it, an error naming the places searched and no PDF.
    void startsFromAnotherFolderPrintsAndHelps() {
        QFETCH(QString, where);
        QFETCH(bool, withSample);
        const QString top = root.filePath(where);
        // Only "moved" does not exist yet. It is copied from the plain install, so removing its
        // template leaves the tree used by the other tests whole.
        if (!QFileInfo::exists(top))
            QCOMPARE(Run("cp", {"-a", prefix, top}).exitCode, 0);
        if (!withSample)
            QVERIFY(QFile::remove(top + "/share/pellarin/dose_rate_report.rtf"));

        // A user of their own, with a data file remembered in the settings, and an empty
        // folder to start from.
        QTemporaryDir user;
        const QString home = user.filePath("home");
        const QString drugs = user.filePath("drugs.dat");
        const QString elsewhere = user.filePath("elsewhere");
        const QString pdf = user.filePath("report.pdf");
        QVERIFY(Write(drugs, Drugs));
        // The place and form in which the program keeps its settings. XDG_CONFIG_HOME below must
        // name the same .config folder, or the drug file would not be found.
        QVERIFY(Write(home + "/.config/Quillfen/Pellarin.conf",
                      "[filename]\ndoserates=" + QFile::encodeName(drugs) + "\n"));
        QVERIFY(QDir().mkpath(elsewhere));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Draws without a screen, so the test also runs where there is no display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        // Nothing installed on this machine may stand in for the files of this copy.
        environment.insert("XDG_DATA_DIRS", user.filePath("nowhere"));
        environment.insert("LD_PRELOAD", PROBE_PATH);
        // A sanitized build's runtime need not come first when the probe is preloaded.
        environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
        environment.insert("PELLARIN_PROBE_PDF", pdf);

        // The probe gives up after 30 seconds with exit code 3, well within Run's five minutes, so
        // a stuck window is reported by the probe itself.
        const Result run = Run(top + "/bin/pellarin", {}, environment, elsewhere);

        // In the order in which the probe acts. The dose: 5 mg/kg times 3.25 kg is 16.25 mg, and
        // at 50 mg/ml that is 0.325 ml, shown as 0.32.
        QStringList expected = {"icon: 16 22 24 32 48 64 128 256",
                                "desktop file: org.quillfen.Pellarin", "dose: 0.32"};
        if (withSample)
            expected << "dialog: Print";
        else
            expected << "error: Cannot open file dose_rate_report.rtf. It was looked for in "
                        "these places, in this order:\n" +
                            elsewhere + "/dose_rate_report.rtf\n" + home +
                            "/.local/share/pellarin/dose_rate_report.rtf\n" + top +
                            "/share/pellarin/dose_rate_report.rtf\nNothing was printed.";
        // Expected in both cases: a report that could not be printed must not keep help from
        // opening.
        expected << "help: Pellarin Help - Using Pellarin";
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // Compares all of standard output, so one extra line from the program or an unexpected
        // dialog fails the test.
        QCOMPARE(run.out.trimmed(), expected.join('\n'));
        if (withSample) {
            // The date and the user are the run's own: their lines are checked, then named.
            QStringList lines = Lines(Run("pdftotext", {"-layout", pdf, "-"}).out);
            static const QRegularExpression minute("^Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$");
            // The pattern must fit the whole line, so the template's blank "Date:", which follows
            // "Vet/nurse:" on its line, is not taken for the report's.
            const qsizetype date = lines.indexOf(minute);
            QVERIFY2(date >= 0, qPrintable(lines.join('\n')));
            lines[date] = "Date: (the minute it was printed)";
            // The name comes from the account running the test, not from the environment handed to
            // the program.
            const qsizetype user =
                lines.indexOf("User: " + QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
            QVERIFY2(user >= 0, qPrintable(lines.join('\n')));
            lines[user] = "User: (the user running the tests)";
            QCOMPARE(lines, SampleReport);
        } else
            QVERIFY(!QFile::exists(pdf));
        // Holds for both cases: calculating, printing and closing must leave the user's drug file
        // as it was, byte for byte.
        QCOMPARE(Read(drugs), Drugs);
    }
};

// The test needs no display of its own: QImage works without a GUI application, and the program
// under test is a separate process.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
