// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files made and looked at by the tests of the text stream, the safe replace and the lock.

#include "platform/textfile_seams.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

inline const QByteArray Content = "ANALGESIC\r\nMorphine\r\n0.5\r\n10\r\n";

inline std::string Std(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

inline int Bits(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// kinds: "missing", "file" (Content), "folder", "dangling link"
// Sets a file's times to so many seconds ago.
inline void Age(const QString& path, int seconds) {
    const time_t then = time(nullptr) - seconds;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// A process id that no process has: that of a child already gone.
inline qint64 DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

inline void Make(const QString& kind, const QString& path, int bits = 0640) {
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(Content), Content.size());
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), bits), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link("nowhere.dat", path));
    } else {
        QCOMPARE(kind, QString("missing"));
    }
}

// An access list in the form the kernel keeps it: the owner may read and write, so may the user
// nobody (65534), the group may read, others nothing.
inline const QByteArray NobodyMayWrite = QByteArray::fromHex("02000000"
                                                             "01000600ffffffff"
                                                             "02000600feff0000"
                                                             "04000400ffffffff"
                                                             "10000600ffffffff"
                                                             "20000000ffffffff");

// The extended attributes of a file: name, value, name, value, ... by name.
inline QByteArrayList Attributes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(4096, '\0');
    const ssize_t size = ::listxattr(name, names.data(), size_t(names.size()));
    QByteArrayList out;
    if (size <= 0)
        return out;
    QByteArrayList sorted = names.left(size).split('\0');
    sorted.removeAll(QByteArray());
    std::sort(sorted.begin(), sorted.end());
    for (const QByteArray& attribute : sorted) {
        QByteArray value(4096, '\0');
        const ssize_t length = ::getxattr(name, attribute, value.data(), size_t(value.size()));
        out << attribute << value.left(int(std::max<ssize_t>(length, 0)));
    }
    return out;
}

// Whether the user nobody may open the file for writing.
inline bool NobodyCanWrite(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool may = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 &&
                         ::setuid(65534) == 0 &&
                         ::access(QFile::encodeName(path).constData(), W_OK) == 0;
        ::_exit(may ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline const char* StepName(WriteStep step) {
    switch (step) {
    case WriteStep::Create:
        return "Create";
    case WriteStep::Permissions:
        return "Permissions";
    case WriteStep::Write:
        return "Write";
    case WriteStep::Sync:
        return "Sync";
    case WriteStep::Close:
        return "Close";
    case WriteStep::Rename:
        return "Rename";
    case WriteStep::Unlock:
        return "Unlock";
    }
    return "";
}

inline void FailSteps(const QStringList& names) {
    SetWriteFault([names](WriteStep step) { return names.contains(StepName(step)); });
}
