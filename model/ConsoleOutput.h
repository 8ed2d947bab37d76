#pragma once

#include <QString>

// The two output streams of the programs' text output (kvxrt-cli, kvxrt-setup --help).
enum class TStdStream { Out, Err };

// Writes a_Text to standard output or standard error at once. A stream that is a Windows console
// gets the text as UTF-16 through the console itself, so that Japanese text shows whatever the
// console's code page; any other stream (a file, a pipe, every stream on Linux) gets UTF-8 bytes.
void WriteStdStream(TStdStream a_Stream, const QString& a_Text);

// Whether what is written to the stream goes anywhere: a terminal, a console, a file or a pipe.
// A Windows GUI program started from the desktop or the start menu has no standard streams; on
// other systems a program always has them.
bool HasStdStream(TStdStream a_Stream);
// A Windows GUI program started from a console window is not given that console: this connects
// its standard output and error to the console of the program that started it. False when there
// is none, and on other systems.
bool UseParentConsole();
