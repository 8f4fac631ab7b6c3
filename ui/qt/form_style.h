// The forms' look: their fonts, flat edits, and read-only edits that show
// the start of their text.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

// "굴림" of the given pixel height with Korean fallbacks; the log uses the
// fixed-pitch "굴림체" with its own fallbacks.
QFont formFont(int pixelSize);
QFont logFont(int pixelSize);

// Flat edits keep a single-line border, as on the bench PCs.
QString flatEditStyle();

// The form's read-only edits show the start of a text put into them, as the
// platform's edit does; the toolkit would scroll to its end.
void showStartOfReadOnlyEdits(QWidget* form);
