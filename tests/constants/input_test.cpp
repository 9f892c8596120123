/*
 * Checks whether a numeric text field accepts an edit by passing the old and new text to
 * formatEditUpdate. A parameterised table pins down the shared priceFormatter: plain digits with
 * at most one point and two decimals. A separate test covers DecimalInputFormatter objects built
 * with other decimal counts.
 */
#include "constants/input.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QString>

namespace {

// One edit to judge: the field text before it, the text after it, and whether formatEditUpdate
// must accept it.
struct EditCase {
  const char* oldValue;
  const char* newValue;
  bool accepted;
};

// Lets gtest name a failing case by its edit instead of dumping the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << '"' << c.oldValue << "\" -> \"" << c.newValue << '"'; }

class PriceFormatter : public ::testing::TestWithParam<EditCase> {};

TEST_P(PriceFormatter, AcceptsOnlyPlainAmountsWithTwoDecimals) {
  const auto& c = GetParam();
  // The texts go through fromUtf8 so the multi-byte last case reaches the formatter as one
  // character, not as two Latin-1 characters.
  EXPECT_EQ(priceFormatter.formatEditUpdate(QString::fromUtf8(c.oldValue), QString::fromUtf8(c.newValue)), c.accepted)
      << "'" << c.oldValue << "' -> '" << c.newValue << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PriceFormatter,
    ::testing::Values(EditCase{"5", "", true},  // deleting everything
                      EditCase{"", "7", true}, EditCase{"12", "120", true},
                      EditCase{"12", "12.", true},  // a number ending in a point
                      EditCase{"", ".", true}, EditCase{"", ".5", true}, EditCase{"12.3", "12.34", true},
                      EditCase{"12.34", "12.345", false},                               // a third decimal
                      EditCase{"0.00", "0.000", false}, EditCase{"12", "12,5", false},  // comma as separator
                      EditCase{"", "-", false}, EditCase{"5", "-5", false}, EditCase{"5", "+5", false},
                      EditCase{"1", "1e5", false}, EditCase{"1", "1E5", false}, EditCase{"1.2", "1.2.", false},
                      EditCase{"1.2", "1..2", false}, EditCase{"5", " 5", false}, EditCase{"5", "5\n", false},
                      EditCase{"", "abc", false},
                      EditCase{"", "\xD9\xA5", false}  // ARABIC-INDIC DIGIT FIVE: not read as a number
                      ));

// The constructor argument sets how many digits may follow the point. With 0, a trailing point is
// still accepted, but no digit may follow it.
TEST(DecimalInputFormatter, DecimalRangeIsConfigurable) {
  const DecimalInputFormatter none(0);
  EXPECT_TRUE(none.formatEditUpdate("", "12"));
  EXPECT_TRUE(none.formatEditUpdate("12", "12."));
  EXPECT_FALSE(none.formatEditUpdate("12.", "12.5"));
  const DecimalInputFormatter three(3);
  EXPECT_TRUE(three.formatEditUpdate("1.23", "1.234"));
  EXPECT_FALSE(three.formatEditUpdate("1.234", "1.2345"));
  // Shows that the shared priceFormatter used by the table above is built with two decimals.
  EXPECT_EQ(priceFormatter.decimalRange(), 2);
}

}  // namespace
