// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only for tests: the clock and the names that go on record.

#include <QDateTime>

#include <functional>
#include <string>

// The moment StampNow() gives, and the time that printing puts into date fields where no
// print clock is set; null sets the system's clock back.
void SetStampClock(std::function<QDateTime()> clock);
// The workstation and the user StampNow() names; empty ones are the system's.
void SetStampNames(const std::string& workstation, const std::string& user);
