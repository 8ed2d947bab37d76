#include "model/CL_Funcs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <limits>

QString SubStrAt(const QString& a_Str, int a_Pos, int a_Len) {
    if (a_Pos < 1 || a_Pos > a_Str.size() || a_Len <= 0) {
        return QString();
    }
    return a_Str.mid(a_Pos - 1, a_Len);
}

namespace {

bool TryParseNumber(const QString& a_Str, int& a_Out) {
    qsizetype i = 0;
    bool negative = false;
    if (i < a_Str.size() && (a_Str[i] == u'+' || a_Str[i] == u'-')) {
        negative = a_Str[i] == u'-';
        ++i;
    }
    if (i >= a_Str.size()) {
        return false;
    }
    qint64 value = 0;
    for (; i < a_Str.size(); ++i) {
        const QChar c = a_Str[i];
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c.unicode() - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return false;
    }
    a_Out = int(value);
    return true;
}

} // namespace

int StrToNumber(const QString& a_Str) {
    int value = 0;
    if (!TryParseNumber(a_Str, value)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(a_Str));
    }
    return value;
}

int StrToNumberDef(const QString& a_Str, int a_Default) {
    int value = 0;
    return TryParseNumber(a_Str, value) ? value : a_Default;
}

bool StrToFlag(const QString& a_Str) {
    if (a_Str.size() == 1 && a_Str[0] >= u'0' && a_Str[0] <= u'9') {
        return a_Str[0] != u'0';
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid flag character").arg(a_Str));
}

QString FormatPadded(int a_Value, int a_Digits) {
    const qint64 v = a_Value;
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(a_Digits, u'0');
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

QString GetWireStr_FromCmdStr(const QString& a_CmdStr) {
    const int count = a_CmdStr.isEmpty() ? 0 : int(a_CmdStr.count(u',')) + 1;
    QString body = a_CmdStr;
    body.remove(u',');
    return FormatPadded(count, 2) + body;
}

QString GetCmdStr_FromWireStr(const QString& a_WireStr) {
    QString result;
    bool pending = false;
    for (const QChar c : a_WireStr) {
        if (c == u'+') {
            result += QStringLiteral("+,");
            pending = false;
        } else if (pending) {
            result += c;
            result += u',';
            pending = false;
        } else {
            result += c;
            pending = true;
        }
    }
    const qsizetype lastComma = result.lastIndexOf(u',');
    if (lastComma >= 0) {
        result.truncate(lastComma);
    }
    return result;
}

quint32 GetTickCount32() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(timer.elapsed());
}

void Delay_ProcessMessages(quint32 a_MSec) {
    Delay_ProcessMessages(a_MSec, GetTickCount32);
}

void Delay_ProcessMessages(quint32 a_MSec, const TTickSource& a_Tick) {
    if (a_MSec == 0) {
        return;
    }
    const quint32 t0 = a_Tick();
    while (quint32(a_Tick() - t0) < a_MSec) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}
