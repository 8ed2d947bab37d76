#pragma once

#include <QString>

// A start that the running instance could not serve (its window is on another screen, or it works
// on another settings file): what the start says, on the error output and in a box.

// The headline, in two lines, and the running instance's reason.
QString StartRefusedText(const QString& a_Reason);

// Shows StartRefusedText in an error box, as the program's other error boxes look (caption
// "エラー", the error icon, OK), and returns when the user has closed it.
void ShowStartRefusedBox(const QString& a_Reason);
