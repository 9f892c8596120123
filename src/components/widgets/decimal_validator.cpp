/*
 * Checks each edit by handing the formatter the last accepted text and the edited text.
 */
#include "components/widgets/decimal_validator.h"

#include <QLineEdit>

DecimalValidator::DecimalValidator(const DecimalInputFormatter& formatter, QObject* parent)
    : QValidator(parent), formatter_(formatter) {}

QValidator::State DecimalValidator::validate(QString& input, int&) const {
  // A refused edit returns Invalid, so the line edit drops it. Any other edit is Acceptable, never
  // Intermediate, and the cursor position is ignored.
  if (!formatter_.formatEditUpdate(last_, input)) return Invalid;
  last_ = input;
  return Acceptable;
}

// The validator is parented to the field, so Qt deletes it with the field.
void usePriceFormatter(QLineEdit* field) { field->setValidator(new DecimalValidator(priceFormatter, field)); }
