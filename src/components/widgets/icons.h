// Icons drawn by the program itself, so that they look the same on every
// machine, with or without an icon theme. Each is a vector drawing on a 24 x
// 24 grid, painted in one colour at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

enum class Icon {
  None,
  TableChart,  // outlined table with a header row
  Checklist,
  Category,  // triangle, circle and square
  People,
  BarChart,  // rounded bars
  Gear,
  Storefront,
  Receipt,
  Percent,
  Printer,
  CreditScore,  // card with a tick
  Apps,         // grid of squares
  CheckCircle,
  Error,
  Image,
  // billing
  Search,  // magnifying glass
  Person,
  ArrowForward,
  Clear,   // cross in a circle
  Close,   // plain cross
  Save,    // floppy disk
  Edit,    // pencil
  Delete,  // bin
  Add,     // plus
  Remove,  // minus
  Check,   // tick
  // back office
  Inventory,  // box with a lid
  PersonAdd,  // person with a plus
  // sales
  Money,          // banknote with a coin in the middle
  CreditCard,     // card with a stripe
  Payment,        // two cards, one behind the other
  HelpCircle,     // question mark in a circle
  LocalShipping,  // delivery truck
  Store,          // shop building with a door
};

// Paints the icon filling rect (kept square and centred) in colour.
void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& colour);

// A QIcon holding the drawing at the given logical size, rendered sharp for
// the screens' device pixel ratio.
QIcon makeIcon(Icon icon, const QColor& colour, int size = 24);
