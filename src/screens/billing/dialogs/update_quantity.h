// The quantity dialog of a bill line: minus, the quantity with the line's
// unit, plus, and "Update" (Enter in the field does the same). The steps are
// exact decimals (2.3 - 1 is 1.3), and a quantity above kMaxQuantity is
// refused with a message while the dialog stays open. The field takes no
// keys from the barcode scanner.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "components/widgets/icons.h"

class AppContext;
class QLabel;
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
  // The largest quantity a line takes, whatever its unit: more than any
  // shop sells on one line, and small enough that a code typed into the
  // field by mistake cannot pass for a quantity.
  static constexpr double kMaxQuantity = 9999;

  // onUpdate gets the entered number (1 when the text is not a number).
  UpdateQuantityDialogWidget(std::function<void(double)> onUpdate, const QString& unit, double quantity,
                             QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* minusButton() const { return minus_; }
  QPushButton* plusButton() const { return plus_; }
  SubmitButton* updateButton() const { return update_; }
  // The red message under the field; hidden until a quantity is refused.
  QLabel* errorLabel() const { return error_; }
  // What "Update" and Enter do: hands the number on, or refuses one above
  // kMaxQuantity.
  void update();
  // The field's number, or nothing when it holds none.
  std::optional<double> number() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void step(int by);

  std::function<void(double)> onUpdate_;
  QLineEdit* field_;
  QPushButton* minus_;
  QPushButton* plus_;
  SubmitButton* update_;
  QLabel* error_;
  bool done_ = false;
};

// Opens the dialog titled "Update Quantity" over `parent` through the dialog
// seam; on "Update" calls onUpdate and closes.
void showUpdateQuantityDialog(AppContext& context, QWidget* parent, std::function<void(double)> onUpdate,
                              const QString& unit, double quantity);
