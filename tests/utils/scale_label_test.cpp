// Scale labels read by each preset layout: weight and price, bad check
// digits, and codes that are no label of the format.
#include "utils/scale_label.h"

#include <gtest/gtest.h>

#include "configs/scale_label_configs.h"

namespace {

using scalelabel::Kind;
using Outcome = scalelabel::Read::Outcome;

// Builds a Format from the i-th entry of ScaleLabelConfigs::presets(), converting its unsigned
// digit counts to int; at() throws for an index outside the list and value() throws if a preset's
// prefix text does not parse, so a broken preset fails every case that uses it.
scalelabel::Format preset(int i) {
  const auto s = ScaleLabelConfigs::presets().at(static_cast<std::size_t>(i)).settings;
  scalelabel::Format f;
  f.weightPrefixes = scalelabel::parsePrefixes(s.weightPrefixes).value();
  f.pricePrefixes = scalelabel::parsePrefixes(s.pricePrefixes).value();
  f.itemDigits = static_cast<int>(s.itemDigits);
  f.weightDecimals = static_cast<int>(s.weightDecimals);
  f.priceDecimals = static_cast<int>(s.priceDecimals);
  return f;
}

// One row per scanned code: item, kind and value are only checked when the expected outcome is a
// label, so rejected rows fill them with placeholders.
struct LabelCase {
  const char* what;
  int preset;  // 0 default weight 20-29, 1 price 20-29, 2 weight 20-24 / price 25-29,
               // 3 weight 21 / price 22 with 6-digit items, 4 4-digit items
  const char* code;
  Outcome outcome;
  const char* item;
  Kind kind;
  double value;
};

class LabelTable : public ::testing::TestWithParam<LabelCase> {};

// ASSERT stops the case on a wrong outcome, so the label fields are never read from a failed or
// rejected read.
TEST_P(LabelTable, Reads) {
  const LabelCase& c = GetParam();
  const scalelabel::Read r = scalelabel::read(QString::fromLatin1(c.code), preset(c.preset));
  ASSERT_EQ(r.outcome, c.outcome);
  if (c.outcome != Outcome::label) return;
  EXPECT_EQ(r.label.itemCode, QString::fromLatin1(c.item));
  EXPECT_EQ(r.label.kind, c.kind);
  EXPECT_DOUBLE_EQ(r.label.value, c.value);
}

// In the first row, 21 is the prefix, 12345 the item, 00750 the weight at three decimals (0.750)
// and 2 the check digit; the "swapped" row keeps the same digits in a new order and must still
// fail the check.
INSTANTIATE_TEST_SUITE_P(
    Presets, LabelTable,
    ::testing::Values(
        LabelCase{"750 g of item 12345", 0, "2112345007502", Outcome::label, "12345", Kind::weight, 0.750},
        LabelCase{"1.234 kg under prefix 22", 0, "2212345012343", Outcome::label, "12345", Kind::weight, 1.234},
        LabelCase{"leading zeros of the item kept", 0, "2000123015002", Outcome::label, "00123", Kind::weight, 1.5},
        LabelCase{"check digit one off", 0, "2112345007503", Outcome::badCheckDigit, "", Kind::weight, 0},
        LabelCase{"two digits swapped", 0, "2112354007502", Outcome::badCheckDigit, "", Kind::weight, 0},
        LabelCase{"twelve digits", 0, "211234500750", Outcome::none, "", Kind::weight, 0},
        LabelCase{"not a 2x prefix", 0, "5012345007502", Outcome::none, "", Kind::weight, 0},
        LabelCase{"a letter inside", 0, "21123450075a2", Outcome::none, "", Kind::weight, 0},
        LabelCase{"12.34 in fils", 1, "2212345012343", Outcome::label, "12345", Kind::price, 12.34},
        LabelCase{"price, bad check digit", 1, "2212345012340", Outcome::badCheckDigit, "", Kind::price, 0},
        LabelCase{"20-24 weigh", 2, "2212345012343", Outcome::label, "12345", Kind::weight, 1.234},
        LabelCase{"25-29 price", 2, "2590123012502", Outcome::label, "90123", Kind::price, 12.50},
        LabelCase{"6-digit item, 4-digit grams", 3, "2112345612348", Outcome::label, "123456", Kind::weight, 1.234},
        LabelCase{"6-digit item, 4-digit fils", 3, "2212345612345", Outcome::label, "123456", Kind::price, 12.34},
        LabelCase{"prefix not in use", 3, "2012340007555", Outcome::none, "", Kind::weight, 0},
        LabelCase{"4-digit item, 6-digit grams", 4, "2012340007555", Outcome::label, "1234", Kind::weight, 0.755}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "1.234 kg under prefix 22"
      // becomes "1_234_kg_under_prefix_22"; the cast to unsigned char keeps isalnum defined for
      // bytes above 127.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Prefixes are read from space- or comma-separated numbers and ranges; anything outside 20-29, a
// reversed range, a single digit or another separator gives nullopt, and empty text gives an empty
// list. A repeated prefix is kept once, in first-seen order ({28, 20, 21, 22}), while the written
// form is sorted and runs are merged ("20-22, 28").
TEST(ScaleLabelPrefixes, ReadAndWritten) {
  const struct {
    const char* text;
    std::optional<QList<int>> prefixes;
    const char* written;
  } cases[] = {
      {"20-29", QList<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, "20-29"},
      {"21, 22", QList<int>{21, 22}, "21-22"},
      {"28 20-22,21", QList<int>{28, 20, 21, 22}, "20-22, 28"},
      {"", QList<int>{}, ""},
      {"19-21", std::nullopt, ""},
      {"29-20", std::nullopt, ""},
      {"2", std::nullopt, ""},
      {"21;22", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto read = scalelabel::parsePrefixes(QString::fromLatin1(c.text));
    EXPECT_EQ(read, c.prefixes) << c.text;
    // The written text exists only for lists that parsed, so rejected rows leave it unchecked.
    if (read) {
      EXPECT_EQ(scalelabel::prefixesText(*read), QString::fromLatin1(c.written)) << c.text;
    }
  }
}

}  // namespace
