// Tillvane: point-of-sale and billing for a small grocery shop.
#include <QApplication>

#include "components/common/dialogs.h"
#include "screens/main/startup.h"

int main(int argc, char* argv[]) {
  // The window toolkit first: every platform call below needs it.
  QApplication app(argc, argv);
  Dialogs dialogs;
  return startup::run(app, dialogs);
}
