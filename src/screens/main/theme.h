// The program's one light colour scheme, derived from a green seed colour and
// used whatever the desktop's light or dark setting.
#pragma once

class QApplication;
class QPalette;

// The palette of the scheme (all three colour groups set).
QPalette lightPalette();

// Fusion style, the light palette and the base font (the interface font that
// ships with the program, 14 px), for the whole program.
void applyLightTheme(QApplication& app);
