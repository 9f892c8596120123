// Puts a DecimalInputFormatter on a real text field: an edit the formatter
// refuses never reaches the field, so the old text and cursor stay.
#pragma once

#include <QValidator>

#include "constants/input.h"

class QLineEdit;

class DecimalValidator : public QValidator {
  Q_OBJECT
 public:
  // The formatter must outlive the validator (priceFormatter lives forever).
  explicit DecimalValidator(const DecimalInputFormatter& formatter = priceFormatter, QObject* parent = nullptr);

  State validate(QString& input, int& pos) const override;

 private:
  const DecimalInputFormatter& formatter_;
  // The text last accepted, handed to the formatter as the text before the
  // edit (a QValidator is only shown the edited text).
  mutable QString last_;
};

// Attaches the shared two-decimal formatter to an amount or quantity field.
void usePriceFormatter(QLineEdit* field);
