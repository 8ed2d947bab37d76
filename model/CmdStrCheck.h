#pragma once

#include <QString>

// Checks of a projector command in the command byte notation ("50,4F,4E,**,**").

// a_Str without its leading and trailing blanks and control characters (every character up to
// U+0020); characters inside the text are kept.
QString TrimBlanksAndControls(const QString& a_Str);

// True when a_CmdStr, taken as it is, is a valid command: items separated by ",", each exactly two
// hexadecimal digits (either case) or "**", at most kMaxCmdItems items. Empty pieces count as
// items ("50," and ",50" fail); the empty text is no command at all and passes.
bool IsValidCmdStr(const QString& a_CmdStr);

// Checks a projector command in the wire byte notation (two count digits, then two hexadecimal
// digits or "**" per byte, as many bytes as the count says, at most kMaxCmdItems) and converts it
// to the command byte notation. False, with a_CmdStr unchanged, for any other text.
bool GetCmdStr_FromCheckedWireStr(const QString& a_WireStr, QString& a_CmdStr);
