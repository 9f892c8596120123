// Edit filter of amount and quantity fields.
#pragma once

#include <QString>

// Decides, for each edit of a text field, whether the edited text may stand.
// Accepted: the empty text, digits with at most one point and at most
// `decimalRange` digits after it ("12", "12.", ".5", "12.34"). Refused: a
// further decimal, a comma, a sign, an exponent, spaces, any other
// character (digits of other scripts too: the fields are read as numbers).
// A refused edit keeps the old text; the GUI wraps this in a validator.
class DecimalInputFormatter {
 public:
  constexpr explicit DecimalInputFormatter(int decimalRange) : decimalRange_(decimalRange) {}

  int decimalRange() const { return decimalRange_; }

  // True when `newValue` is accepted. `oldValue` is what the field held
  // before the edit; it stays when the edit is refused.
  bool formatEditUpdate(const QString& oldValue, const QString& newValue) const;

 private:
  int decimalRange_;
};

// The shared formatter of amount and quantity fields: two decimals.
extern const DecimalInputFormatter priceFormatter;
