// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <functional>

// For tests only: the time that date fields print (null: the clock's), and how long printing runs
// before its progress dialog shows.
void SetPrintClock(std::function<QDateTime()> clock);
void SetProgressDelay(int milliseconds);
