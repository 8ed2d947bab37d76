#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: the Qt application object that timers and the log need, and the
// report of a broken invariant, which ends the run so that libFuzzer keeps the input.

inline void EnsureCoreApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // Log time stamps then need no look at the system's time zone file for every line.
        if (qEnvironmentVariableIsEmpty("TZ")) {
            qputenv("TZ", "UTC");
        }
        static int argc = 1;
        static char name[] = "kvx-fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

[[noreturn]] inline void FuzzFail(const char* a_What, const QString& a_Detail = QString()) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", a_What, qPrintable(a_Detail));
    std::abort();
}

inline void FuzzCheck(bool a_Ok, const char* a_What) {
    if (!a_Ok) {
        FuzzFail(a_What);
    }
}

// a_Detail() gives the text of the failure report; it is worked out only on a failure.
template <typename TDetail>
inline void FuzzCheck(bool a_Ok, const char* a_What, const TDetail& a_Detail) {
    if (!a_Ok) {
        FuzzFail(a_What, a_Detail());
    }
}

// Printable form of a byte string for failure reports.
inline QString Escaped(const QByteArray& a_Bytes) {
    QString text;
    for (const char c : a_Bytes) {
        const auto u = uchar(c);
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            text += QChar(u);
        } else {
            text += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QChar(u'0'));
        }
    }
    return text;
}

// Where two texts part: the position and the UTF-16 code units around it, for failure reports.
inline QString FirstDifference(const QString& a_Left, const QString& a_Right) {
    qsizetype at = 0;
    while (at < a_Left.size() && at < a_Right.size() && a_Left[at] == a_Right[at]) {
        ++at;
    }
    const auto units = [at](const QString& a_Text) {
        QString hex;
        for (qsizetype i = qMax<qsizetype>(0, at - 4); i < qMin(a_Text.size(), at + 8); ++i) {
            hex += QStringLiteral("%1 ").arg(uint(a_Text[i].unicode()), 4, 16, QChar(u'0'));
        }
        return hex;
    };
    return QStringLiteral("sizes %1 and %2, first difference at %3\n  %4\n  %5")
        .arg(a_Left.size())
        .arg(a_Right.size())
        .arg(at)
        .arg(units(a_Left), units(a_Right));
}
