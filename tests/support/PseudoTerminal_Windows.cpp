// Windows has no pseudo-terminals: this one is never valid, and the cases that need one are left
// out of the Windows run (tests/CMakeLists.txt).

#include "tests/support/PseudoTerminal.h"

#include <QSocketNotifier>

TPseudoTerminal::TPseudoTerminal() = default;
TPseudoTerminal::~TPseudoTerminal() = default;

bool TPseudoTerminal::Write(const QByteArray&) {
    return false;
}

QByteArray TPseudoTerminal::ReadUntil(const std::function<bool(const QByteArray&)>&, int) {
    return QByteArray();
}

QByteArray TPseudoTerminal::ReadFrames(int, int) {
    return QByteArray();
}

QByteArray TPseudoTerminal::ReadFor(int) {
    return QByteArray();
}

void TPseudoTerminal::CloseMaster() {}

QByteArray TPseudoTerminal::ReadNow() {
    return QByteArray();
}

TFramePeer::TFramePeer(TPseudoTerminal& a_Pty, QObject* a_Parent)
    : QObject(a_Parent), f_Pty(a_Pty) {}

TFramePeer::~TFramePeer() = default;

void TFramePeer::Reply(const QString&, int) {}

void TFramePeer::SendRaw(const QByteArray&, int) {}

void TFramePeer::Stop() {}

void TFramePeer::DoRead() {}
