#pragma once

#include <QString>

// The command line's two output streams.
enum class TStdStream { Out, Err };

// Writes a_Text to standard output or standard error at once. A stream that is a Windows console
// gets the text as UTF-16 through the console itself, so that Japanese text shows whatever the
// console's code page; any other stream (a file, a pipe, every stream on Linux) gets UTF-8 bytes.
void WriteStdStream(TStdStream a_Stream, const QString& a_Text);
