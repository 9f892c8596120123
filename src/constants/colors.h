// The program's colours. Header-only on purpose: QColor is a Qt Gui type and
// the core library (which also holds this folder) links Qt Core only, so only
// user-interface code includes this file.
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
