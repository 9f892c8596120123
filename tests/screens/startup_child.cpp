// The program's start-up as the real program runs it, with a dialog seam
// that answers every message box at once (nobody is there to press OK) and
// writes its text to stderr, so the start-up test can check what the user
// would have been told.
#include <QApplication>

#include <cstdio>

#include "components/common/dialogs.h"
#include "screens/main/startup.h"

namespace {

class AnsweringDialogs : public Dialogs {
 public:
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                      QMessageBox::StandardButtons buttons, const QString& informative) override {
    std::fprintf(stderr, "test: dismissed dialog \"%s\" (%s)\n", text.toUtf8().constData(),
                 informative.toUtf8().constData());
    std::fflush(stderr);
    // A question is answered yes (a restore offered at start-up is taken).
    return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  AnsweringDialogs dialogs;
  return startup::run(app, dialogs);
}
