#pragma once

#include <QCoreApplication>

// The system's reasons for a failure ("そのようなファイルやディレクトリはありません") come from
// Qt's own texts. This installs Qt's Japanese translations of them, so that the GUI and kvxrt-cli
// word a reason the same way. False when Qt's base translation was not found (the reasons then stay
// in English).
bool Init_JapaneseSystemTexts(QCoreApplication& a_App);
