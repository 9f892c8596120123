// The program's colours (user-interface code only: QColor is a Qt Gui type).
#pragma once

#include <QColor>

// The accent: the selected section and settings entry, headings, buttons and
// the default background of notification banners.
inline const QColor primaryColor{59, 105, 57};

// The seed the light colour scheme is derived from.
inline const QColor seedColor{76, 175, 80};

// The light green band across the top of the main page.
inline const QColor topBarColor{232, 245, 233};

// Failures in banners and messages.
inline const QColor errorColor{186, 26, 26};
