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
    // The account the program runs as, which a changed environment does not hide; it stays the
    // same while the program runs, so the user database is asked once.
    static const std::string name = [] {
        if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name)
            return std::string(account->pw_name);
        const char* user = std::getenv("USER");
        return std::string(user ? user : "");
    }();
    return name;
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

// Read by hand: Qt's parser goes through local time, a look at the system's zone each time, and a
// change reads every name in the history.
std::optional<long long> FromFileTime(std::string_view text) {
    if (text.size() != 20 || text[8] != 'T' || text[15] != '.' || text[19] != 'Z')
        return std::nullopt;
    const auto number = [&](size_t at, size_t digits) {
        long long value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1LL;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const long long year = number(0, 4), month = number(4, 2), day = number(6, 2),
                    hour = number(9, 2), minute = number(11, 2), second = number(13, 2),
                    ms = number(16, 3);
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 0 || month < 1 || month > 12 || day < 1 ||
        day > monthDays[month - 1] - (month == 2 && !leap ? 1 : 0) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0)
        return std::nullopt;
    // Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
}

std::optional<long long> FromFileTimePlain(std::string_view text) {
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
