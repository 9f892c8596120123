// The quantity dialog of a bill line: minus, the quantity with the line's
// unit, plus, and "Update" (Enter in the field does the same).
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "components/widgets/icons.h"

class AppContext;
class QLineEdit;
class QPushButton;
class SubmitButton;

// A rounded button 50 high with a white icon on `colour`.
QPushButton* countButton(const QColor& colour, Icon icon, std::function<void()> onPressed, QWidget* parent = nullptr);

// The shortest decimal text that reads back as the same double, always with
// a decimal point: 1 -> "1.0", 2.5 -> "2.5".
QString quantityText(double quantity);

class UpdateQuantityDialogWidget : public QWidget {
  Q_OBJECT
 public:
  // onUpdate gets the entered number (1 when the text is not a number).
  UpdateQuantityDialogWidget(std::function<void(double)> onUpdate, const QString& unit, double quantity,
                             QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* minusButton() const { return minus_; }
  QPushButton* plusButton() const { return plus_; }
  SubmitButton* updateButton() const { return update_; }
  // What "Update" does.
  void update();
  // The field's number, or nothing when it holds none.
  std::optional<double> number() const;

 private:
  void step(double by);

  std::function<void(double)> onUpdate_;
  QLineEdit* field_;
  QPushButton* minus_;
  QPushButton* plus_;
  SubmitButton* update_;
  bool done_ = false;
};

// Opens the dialog titled "Update Quantity" over `parent` through the dialog
// seam; on "Update" calls onUpdate and closes.
void showUpdateQuantityDialog(AppContext& context, QWidget* parent, std::function<void(double)> onUpdate,
                              const QString& unit, double quantity);
