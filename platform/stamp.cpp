// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stamp.h"

#include "platform/stamp_seams.h"

#include <QSysInfo>
#include <QTimeZone>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace {

std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::pair<std::string, std::string>& Names() {
    static std::pair<std::string, std::string> names;
    return names;
}

std::string LoginName() {
    // The account the program runs as, which a changed environment does not hide.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name)
        return account->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

// 2025-03-04T10:11:12+01:00, whatever Qt's own ISO text does with a zero offset.
std::string IsoWithOffset(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() +
           (offset < 0 ? "-" : "+") +
           QString::asprintf("%02d:%02d", minutes / 60, minutes % 60).toStdString();
}

const QString FileTimeFormat = QStringLiteral("yyyyMMddTHHmmss.zzz");

} // namespace

void SetStampClock(std::function<QDateTime()> clock) {
    Clock() = std::move(clock);
}

void SetStampNames(const std::string& workstation, const std::string& user) {
    Names() = {workstation, user};
}

QDateTime StampClock() {
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

Stamp StampNow() {
    const QDateTime now = StampClock();
    Stamp stamp;
    stamp.ms = now.toMSecsSinceEpoch();
    stamp.time = IsoWithOffset(now);
    stamp.shownTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    stamp.workstation =
        Names().first.empty() ? QSysInfo::machineHostName().toStdString() : Names().first;
    stamp.user = Names().second.empty() ? LoginName() : Names().second;
    return stamp;
}

std::string FileTime(long long ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
               .toString(FileTimeFormat)
               .toStdString() +
           "Z";
}

std::optional<long long> FromFileTime(std::string_view text) {
    if (text.size() != 20 || text.back() != 'Z')
        return std::nullopt;
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text.data(), 19), FileTimeFormat);
    if (!time.isValid())
        return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

std::string ShownTime(long long ms) {
    // In the zone of the clock: a test's is fixed.
    return QDateTime::fromMSecsSinceEpoch(ms, StampClock().timeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}
