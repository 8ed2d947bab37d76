/*
 * Writes program text to standard output or error. On Windows a stream that is a console is
 * written with WriteConsoleW as UTF-16; any other stream, and every stream elsewhere, gets UTF-8
 * through C stdio. UseParentConsole points both standard handles at the parent's console, so later
 * GetStdHandle calls in WriteStdStream and HasStdStream find that console.
 */
#include "model/ConsoleOutput.h"

#include <QByteArray>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

std::FILE* FileOf(TStdStream a_Stream) {
    return a_Stream == TStdStream::Out ? stdout : stderr;
}

#ifdef Q_OS_WIN
// True when the stream is a console, which then took the text.
bool WriteToConsole(TStdStream a_Stream, const QString& a_Text) {
    const HANDLE handle =
        GetStdHandle(a_Stream == TStdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which sends them to the UTF-8 path.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    // Whatever the C runtime still holds goes first, to keep the order.
    std::fflush(FileOf(a_Stream));
    const auto* text = reinterpret_cast<const wchar_t*>(a_Text.utf16());
    qsizetype left = a_Text.size();
    while (left > 0) {
        DWORD written = 0;
        // At most 8192 UTF-16 units per call: a 20000-unit text goes as 8192, 8192 and 3616 when
        // each write takes all it is given.
        const DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
        // A failed or empty write ends the loop, yet true is still returned, so the rest is not
        // repeated through stdio.
        if (!WriteConsoleW(handle, text, chunk, &written, nullptr) || written == 0) {
            break;
        }
        text += written;
        left -= qsizetype(written);
    }
    return true;
}
#endif

} // namespace

bool HasStdStream(TStdStream a_Stream) {
#ifdef Q_OS_WIN
    const HANDLE handle =
        GetStdHandle(a_Stream == TStdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
#else
    Q_UNUSED(a_Stream);
    return true;
#endif
}

bool UseParentConsole() {
#ifdef Q_OS_WIN
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        // Detaches again, so a failure leaves no attached console behind.
        FreeConsole();
        return false;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetStdHandle(STD_ERROR_HANDLE, console);
    return true;
#else
    return false;
#endif
}

void WriteStdStream(TStdStream a_Stream, const QString& a_Text) {
#ifdef Q_OS_WIN
    if (WriteToConsole(a_Stream, a_Text)) {
        return;
    }
#endif
    std::FILE* file = FileOf(a_Stream);
    const QByteArray bytes = a_Text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    // Flushed on every call so that this text stays in order with later console writes.
    std::fflush(file);
}
