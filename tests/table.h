// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTest>
#include <exception>

// One row of a _data() table.
template <typename... T> void Row(const char* name, T... values) {
    (QTest::newRow(name) << ... << values);
}

// What an expected exception says: the message when the call raises an E. Anything else comes
// back as a text that no expected message equals, so a wrong kind fails the comparison instead
// of ending the test run.
template <class E, class Call> QString Raised(Call&& call) {
    try {
        call();
    } catch (const E& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (const std::exception& error) {
        return "another kind of exception: " + QString::fromLocal8Bit(error.what());
    }
    return "no exception";
}
