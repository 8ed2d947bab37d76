#pragma once

class QMessageBox;

// Japanese has no spaces: a message box would wrap a long line between any two characters, in
// the middle of a word. This keeps a_Box from wrapping: a line as wide as the box may be on its
// screen stays whole, and a longer one is broken where a phrase ends (after "、" or "。", around
// brackets; a space is no such place: in Japanese text it sits between a Latin word and the
// particle that belongs to it). Such a break is a line separator (U+2028): without them the text
// is the one the box was given. Call it after the box's text is set, before it shows.
void KeepMessageLinesWhole(QMessageBox& a_Box);
