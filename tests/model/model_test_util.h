#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// Lets GoogleTest print texts in its failure messages.
inline void PrintTo(const QString& a_Str, std::ostream* a_Os) {
    *a_Os << '"' << a_Str.toStdString() << '"';
}

// Runs a_Fn and returns the message of the exception of type E it throws; fails when it throws
// nothing.
template <typename E, typename Fn> QString ThrownMessage(Fn&& a_Fn) {
    try {
        a_Fn();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception thrown";
    return QString();
}
