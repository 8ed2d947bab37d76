#pragma once

#include <QString>
#include <QStringList>

// Controller models and the protocol's fixed characters and timings.

inline const QString kModel_RT80A = QStringLiteral("KVX-RT80A");
inline const QString kModel_RT90B = QStringLiteral("KVX-RT90B");

// Frame delimiters of the controller line: ESC + text + CR.
constexpr char kFrameStart = '\x1B';
constexpr char kFrameEnd = '\r';

// Answer waiting of the controller commands.
constexpr quint32 kAckPollIntervalMSec = 100;
constexpr quint32 kAckTimeoutMSec = 5000;
// A send waits at most this long for CTS before it goes out anyway.
constexpr quint32 kCtsWaitLimitMSec = 1000;

// The system whose conventions a text or a file follows (the wording of a hint, the line ends of
// a saved file); the default everywhere is the system the program runs on.
enum class TPlatform { Linux, Windows };
#ifdef Q_OS_WIN
inline constexpr TPlatform kThisPlatform = TPlatform::Windows;
#else
inline constexpr TPlatform kThisPlatform = TPlatform::Linux;
#endif

// Largest number of elements in a projector command.
constexpr int kMaxCmdItems = 32;
