/*
 * Checks the settings classes that read and write the main box. Getters give defaults without
 * writing; each setter trims and normalises its text and returns whether it stored; a refused
 * value leaves the earlier one in place. The update methods run their setters in a fixed order and
 * report which keys were stored and which refused. A getter throws RecordError when the box holds
 * the wrong kind for its key, and the static email and phone checks are tested directly from
 * tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "configs/invoice_configs.h"
#include "configs/price_configs.h"
#include "configs/print_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/dbs.h"
#include "models/record_error.h"
#include "support/test_store.h"

namespace {

using testsupport::StoreTest;

class Settings : public StoreTest {};

TEST_F(Settings, FreshStoreGivesDefaults) {
  EXPECT_EQ(testsupport::data().storeConfigs().storeName(), QString());
  EXPECT_EQ(testsupport::data().storeConfigs().storeAddress(), QString());
  EXPECT_EQ(testsupport::data().storeConfigs().storePhone(), QString());
  EXPECT_EQ(testsupport::data().storeConfigs().storeEmail(), QString());
  EXPECT_EQ(testsupport::data().storeConfigs().storeCurrency(), QStringLiteral("AED"));
  EXPECT_FALSE(testsupport::data().taxConfigs().taxEnabled());
  EXPECT_EQ(testsupport::data().taxConfigs().defaultTaxRate(), 5.0);
  EXPECT_EQ(testsupport::data().taxConfigs().taxLabel(), QStringLiteral("VAT"));
  EXPECT_EQ(testsupport::data().taxConfigs().businessTaxNumber(), QString());
  EXPECT_EQ(testsupport::data().taxConfigs().taxNumberLabel(), QStringLiteral("TRN"));
  EXPECT_EQ(testsupport::data().taxConfigs().taxCalculationMethod(), QStringLiteral("exclusive"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoicePrefix(), QStringLiteral("INV-"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceStartNumber(), 1000);
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceTitle(), QStringLiteral("INVOICE"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceFooterText(), QStringLiteral("Thank you for your business!"));
  EXPECT_TRUE(testsupport::data().invoiceConfigs().showInvoiceDate());
  EXPECT_TRUE(testsupport::data().invoiceConfigs().showItemCode());
  EXPECT_FALSE(testsupport::data().invoiceConfigs().showPaymentMethod());
  EXPECT_FALSE(testsupport::data().invoiceConfigs().showQrCode());
  EXPECT_FALSE(testsupport::data().priceDiscountConfigs().allowManualPriceChange());
  EXPECT_TRUE(testsupport::data().priceDiscountConfigs().enableProductLevelDiscounts());
  EXPECT_TRUE(testsupport::data().priceDiscountConfigs().enableInvoiceLevelDiscounts());
  EXPECT_EQ(testsupport::data().printConfigs().paperSize(), QStringLiteral("80mm"));
  EXPECT_TRUE(testsupport::data().printConfigs().openCashDrawer());
  // Even the current invoice number is read without writing the counter, so the box is still empty
  // after all these reads.
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV-1000"));
  EXPECT_EQ(testsupport::data().boxes().main->length(), 0u);  // reading stores nothing
}

// One setter call: the key, the call, whether it stores, and the stored value.
struct SetterCase {
  const char* name;
  const char* key;
  // Wraps the setter so one table can drive any settings class; its bool is compared with stored.
  std::function<bool()> call;
  // Serves both as the expected return and as whether the key must exist afterwards.
  bool stored;
  norv::Value value;  // expected value under key afterwards (null: absent)
};

class SettingSetters : public StoreTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SettingSetters, StoreWhatTheRuleAccepts) {
  const SetterCase& c = GetParam();
  // The fixture's store starts empty, so a refused call must leave the key absent, not merely
  // unchanged.
  EXPECT_EQ(c.call(), c.stored);
  const auto v = testsupport::data().boxes().main->find(c.key);
  if (c.stored) {
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
    // The kind is checked on top of the value, so a right number of the wrong kind, such as an
    // integer 100 where the double 100.0 is expected, fails the row.
    EXPECT_EQ(v->kind(), c.value.kind());
  } else {
    EXPECT_FALSE(v.has_value());
  }
}

// A NaN is neither above 100 nor below 0, yet the rateNaN row expects it to be refused.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingSetters,
    ::testing::Values(
        SetterCase{"nameTrimmed", "storeName",
                   [] { return testsupport::data().storeConfigs().storeName("  Corner Grocery \t"); }, true,
                   "Corner Grocery"},
        SetterCase{
            "nameBlank", "storeName", [] { return testsupport::data().storeConfigs().storeName("   "); }, false, {}},
        SetterCase{"addressEmpty", "storeAddress", [] { return testsupport::data().storeConfigs().storeAddress("  "); },
                   true, ""},
        SetterCase{"phoneSpaces", "storePhone",
                   [] { return testsupport::data().storeConfigs().storePhone(" +971 50 123 4567 "); }, true,
                   "+971 50 123 4567"},
        SetterCase{"phoneSixDigits",
                   "storePhone",
                   [] { return testsupport::data().storeConfigs().storePhone("123 456"); },
                   false,
                   {}},
        SetterCase{"phoneSixteen",
                   "storePhone",
                   [] { return testsupport::data().storeConfigs().storePhone("1234567890123456"); },
                   false,
                   {}},
        SetterCase{"emailLowered", "storeEmail",
                   [] { return testsupport::data().storeConfigs().storeEmail("Shop.Owner@Grocer.ae"); }, true,
                   "shop.owner@grocer.ae"},
        SetterCase{"emailLeadingSpace",
                   "storeEmail",
                   [] { return testsupport::data().storeConfigs().storeEmail(" shop@grocer.ae"); },
                   false,
                   {}},
        SetterCase{"taxEnabled", "taxEnabled", [] { return testsupport::data().taxConfigs().taxEnabled(true); }, true,
                   true},
        SetterCase{"rate100", "defaultTaxRate", [] { return testsupport::data().taxConfigs().defaultTaxRate(100); },
                   true, 100.0},
        SetterCase{"rate0", "defaultTaxRate", [] { return testsupport::data().taxConfigs().defaultTaxRate(0); }, true,
                   0.0},
        SetterCase{"rateAbove",
                   "defaultTaxRate",
                   [] { return testsupport::data().taxConfigs().defaultTaxRate(100.01); },
                   false,
                   {}},
        SetterCase{"rateNegative",
                   "defaultTaxRate",
                   [] { return testsupport::data().taxConfigs().defaultTaxRate(-1); },
                   false,
                   {}},
        SetterCase{"rateNaN",
                   "defaultTaxRate",
                   [] { return testsupport::data().taxConfigs().defaultTaxRate(kNaN); },
                   false,
                   {}},
        SetterCase{"labelTrimmed", "taxLabel", [] { return testsupport::data().taxConfigs().taxLabel(" GST "); }, true,
                   "GST"},
        SetterCase{"labelBlank", "taxLabel", [] { return testsupport::data().taxConfigs().taxLabel(""); }, false, {}},
        SetterCase{"included", "taxIncludedInPrice",
                   [] { return testsupport::data().taxConfigs().taxIncludedInPrice(true); }, true, true},
        SetterCase{"taxNumber", "businessTaxNumber",
                   [] { return testsupport::data().taxConfigs().businessTaxNumber(" 100 "); }, true, "100"},
        SetterCase{"numberLabelUpper", "taxNumberLabel",
                   [] { return testsupport::data().taxConfigs().taxNumberLabel(" trn no "); }, true, "TRN NO"},
        SetterCase{"numberLabelBlank",
                   "taxNumberLabel",
                   [] { return testsupport::data().taxConfigs().taxNumberLabel(" "); },
                   false,
                   {}},
        SetterCase{"methodCapital", "taxCalculationMethod",
                   [] { return testsupport::data().taxConfigs().taxCalculationMethod("Inclusive"); }, true,
                   "inclusive"},
        SetterCase{"methodUnknown",
                   "taxCalculationMethod",
                   [] { return testsupport::data().taxConfigs().taxCalculationMethod("compound"); },
                   false,
                   {}},
        SetterCase{"methodSpaced",
                   "taxCalculationMethod",
                   [] { return testsupport::data().taxConfigs().taxCalculationMethod(" exclusive"); },
                   false,
                   {}},
        SetterCase{"prefixUpper", "invoicePrefix",
                   [] { return testsupport::data().invoiceConfigs().invoicePrefix("  inv/ "); }, true, "INV/"},
        SetterCase{"prefixBlank",
                   "invoicePrefix",
                   [] { return testsupport::data().invoiceConfigs().invoicePrefix("   "); },
                   false,
                   {}},
        SetterCase{"start2000", "invoiceStartNumber",
                   [] { return testsupport::data().invoiceConfigs().invoiceStartNumber(2000); }, true,
                   std::int64_t{2000}},
        SetterCase{"start0",
                   "invoiceStartNumber",
                   [] { return testsupport::data().invoiceConfigs().invoiceStartNumber(0); },
                   false,
                   {}},
        SetterCase{"startNegative",
                   "invoiceStartNumber",
                   [] { return testsupport::data().invoiceConfigs().invoiceStartNumber(-5); },
                   false,
                   {}},
        SetterCase{"titleUpper", "invoiceTitle",
                   [] { return testsupport::data().invoiceConfigs().invoiceTitle(" tax invoice "); }, true,
                   "TAX INVOICE"},
        SetterCase{"titleBlank",
                   "invoiceTitle",
                   [] { return testsupport::data().invoiceConfigs().invoiceTitle(""); },
                   false,
                   {}},
        SetterCase{"footerEmpty", "invoiceFooterText",
                   [] { return testsupport::data().invoiceConfigs().invoiceFooterText("  "); }, true, ""},
        SetterCase{"showDate", "showInvoiceDate",
                   [] { return testsupport::data().invoiceConfigs().showInvoiceDate(false); }, true, false},
        SetterCase{"showCode", "showItemCode", [] { return testsupport::data().invoiceConfigs().showItemCode(false); },
                   true, false},
        SetterCase{"showPayment", "showPaymentMethod",
                   [] { return testsupport::data().invoiceConfigs().showPaymentMethod(true); }, true, true},
        SetterCase{"showQr", "showQrCode", [] { return testsupport::data().invoiceConfigs().showQrCode(true); }, true,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals keep the earlier value. The prefix, for example, keeps AB-, the upper-cased form of
// ab-.
TEST_F(Settings, RefusedValueKeepsTheEarlierOne) {
  ASSERT_TRUE(testsupport::data().storeConfigs().storeName("Corner Grocery"));
  ASSERT_TRUE(testsupport::data().storeConfigs().storeEmail("shop@grocer.ae"));
  ASSERT_TRUE(testsupport::data().storeConfigs().storeAddress("Deira"));
  EXPECT_FALSE(testsupport::data().storeConfigs().storeName(" "));
  EXPECT_FALSE(testsupport::data().storeConfigs().storeEmail(""));
  EXPECT_TRUE(testsupport::data().storeConfigs().storeAddress(""));
  EXPECT_EQ(testsupport::data().storeConfigs().storeName(), QStringLiteral("Corner Grocery"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeEmail(), QStringLiteral("shop@grocer.ae"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeAddress(), QString());  // the address can be cleared

  ASSERT_TRUE(testsupport::data().invoiceConfigs().invoicePrefix("ab-"));
  EXPECT_FALSE(testsupport::data().invoiceConfigs().invoicePrefix("   "));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoicePrefix(), QStringLiteral("AB-"));
}

// updateStoreData calls each store setter and sorts its key into stored or refused. The phone "12"
// has too few digits and the empty email fails the email check, while the name and address are
// trimmed and stored. ok() is false once anything is refused. The earlier email stays, and no
// phone key is written at all.
TEST_F(Settings, UpdatesCallTheSettersAndNameTheRefusedKeys) {
  testsupport::data().storeConfigs().storeEmail("old@grocer.ae");
  const settings::SaveResult store = await(testsupport::data().storeConfigs().updateStoreData(
      {.address = " Souk ", .email = "", .name = " Corner ", .phone = "12"}));
  EXPECT_EQ(store.refused, (QStringList{"storePhone", "storeEmail"}));
  EXPECT_EQ(store.stored, (QStringList{"storeName", "storeAddress"}));
  EXPECT_FALSE(store.ok());
  EXPECT_EQ(testsupport::data().storeConfigs().storeName(), QStringLiteral("Corner"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeAddress(), QStringLiteral("Souk"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeEmail(), QStringLiteral("old@grocer.ae"));
  EXPECT_FALSE(testsupport::data().boxes().main->containsKey("storePhone"));

  // Only the rate 150 (above 100) and the empty label are refused; they still read as the defaults
  // 5.0 and VAT because nothing was written. The other fields are trimmed or case-normalised:
  // "trn" becomes TRN and INCLUSIVE becomes inclusive.
  EXPECT_EQ(await(testsupport::data().taxConfigs().updateTaxSettings({.businessTaxNumber = " 100234567800003 ",
                                                                      .calculationMethod = "INCLUSIVE",
                                                                      .enabled = true,
                                                                      .includedInPrice = true,
                                                                      .taxLabel = "",
                                                                      .taxNumberLabel = "trn",
                                                                      .rate = 150}))
                .refused,
            (QStringList{"defaultTaxRate", "taxLabel"}));
  EXPECT_TRUE(testsupport::data().taxConfigs().taxEnabled());
  EXPECT_EQ(testsupport::data().taxConfigs().defaultTaxRate(), 5.0);
  EXPECT_EQ(testsupport::data().taxConfigs().taxLabel(), QStringLiteral("VAT"));
  EXPECT_EQ(testsupport::data().boxes().main->get("taxIncludedInPrice"), norv::Value(true));
  EXPECT_EQ(testsupport::data().taxConfigs().businessTaxNumber(), QStringLiteral("100234567800003"));
  EXPECT_EQ(testsupport::data().taxConfigs().taxNumberLabel(), QStringLiteral("TRN"));
  EXPECT_EQ(testsupport::data().taxConfigs().taxCalculationMethod(), QStringLiteral("inclusive"));

  // Every field passes, so ok() is true. The start number 7 takes effect because no number was
  // issued yet, and the prefix s- shows up upper-cased in S-0007.
  EXPECT_TRUE(await(testsupport::data().invoiceConfigs().updateInvoiceSettings({.footerText = " Shukran ",
                                                                                .prefix = "s-",
                                                                                .startNumber = 7,
                                                                                .title = "receipt",
                                                                                .showInvoiceDate = false,
                                                                                .showItemCode = false,
                                                                                .showPaymentMethod = true,
                                                                                .showQrCode = true}))
                  .ok());
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceFooterText(), QStringLiteral("Shukran"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceTitle(), QStringLiteral("RECEIPT"));
  EXPECT_FALSE(testsupport::data().invoiceConfigs().showInvoiceDate());
  EXPECT_FALSE(testsupport::data().invoiceConfigs().showItemCode());
  EXPECT_TRUE(testsupport::data().invoiceConfigs().showPaymentMethod());
  EXPECT_TRUE(testsupport::data().invoiceConfigs().showQrCode());
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("S-0007"));

  // The setters are called in their fixed order: the keys reach the box in it.
  std::vector<std::string> order;
  // Records each key in the order the box reports its writes; drain() delivers the pending events
  // before the comparison. The show flags this call does not set still appear, so every setter
  // runs. The footer comes between showPaymentMethod and showQrCode, not first as in the
  // declaration order of the argument's fields.
  auto sub =
      testsupport::data().boxes().main->watch([&](const norv::BoxEvent& e) { order.push_back(e.key.asString()); });
  testsupport::data().invoiceConfigs().updateInvoiceSettings(
      {.footerText = "f", .prefix = "p", .startNumber = 1, .title = "t"});
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"invoicePrefix", "invoiceStartNumber", "invoiceTitle", "showInvoiceDate",
                                             "showItemCode", "showPaymentMethod", "invoiceFooterText", "showQrCode"}));
}

// The three switches are stored and listed in stored in the order given. The paper size is
// trimmed, and a blank one is refused and reported under paperSize.
TEST_F(Settings, PricingSwitchesAndPaperSizeAreStored) {
  const auto r = await(testsupport::data().priceDiscountConfigs().updatePriceSettings(
      {.allowManualPriceChange = true, .enableProductLevelDiscounts = false, .enableInvoiceLevelDiscounts = false}));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.stored,
            (QStringList{"allowManualPriceChange", "enableProductLevelDiscounts", "enableInvoiceLevelDiscounts"}));
  EXPECT_TRUE(testsupport::data().priceDiscountConfigs().allowManualPriceChange());
  EXPECT_FALSE(testsupport::data().priceDiscountConfigs().enableProductLevelDiscounts());
  EXPECT_FALSE(testsupport::data().priceDiscountConfigs().enableInvoiceLevelDiscounts());
  EXPECT_EQ(testsupport::data().boxes().main->get("allowManualPriceChange"), norv::Value(true));

  EXPECT_TRUE(await(testsupport::data().printConfigs().updatePaperSize(" 58mm ")).ok());
  EXPECT_EQ(testsupport::data().printConfigs().paperSize(), QStringLiteral("58mm"));
  EXPECT_EQ(await(testsupport::data().printConfigs().updatePaperSize(" ")).refused, QStringList{"paperSize"});

  // The cash drawer setter stores false as a bool, which is read back both through the getter and
  // straight from the box.
  EXPECT_TRUE(testsupport::data().printConfigs().openCashDrawer(false));
  EXPECT_FALSE(testsupport::data().printConfigs().openCashDrawer());
  EXPECT_EQ(testsupport::data().boxes().main->get("openCashDrawer"), norv::Value(false));
}

// Each getter throws RecordError instead of converting when the box holds another kind: the string
// "5" for the rate, the integer 1 for a flag, the double 5.0 for a name and the double 10.0 for
// the start number.
TEST_F(Settings, GetterOfAWrongKindFails) {
  await(testsupport::data().boxes().main->put("defaultTaxRate", "5"));
  EXPECT_THROW(testsupport::data().taxConfigs().defaultTaxRate(), RecordError);
  await(testsupport::data().boxes().main->put("showQrCode", 1));
  EXPECT_THROW(testsupport::data().invoiceConfigs().showQrCode(), RecordError);
  await(testsupport::data().boxes().main->put("storeName", 5.0));
  EXPECT_THROW(testsupport::data().storeConfigs().storeName(), RecordError);
  await(testsupport::data().boxes().main->put("invoiceStartNumber", 10.0));
  EXPECT_THROW(testsupport::data().invoiceConfigs().invoiceStartNumber(), RecordError);
  // A null value reads as the default; an integer rate reads as a double.
  await(testsupport::data().boxes().main->put("taxLabel", norv::Value()));
  EXPECT_EQ(testsupport::data().taxConfigs().taxLabel(), QStringLiteral("VAT"));
  await(testsupport::data().boxes().main->put("defaultTaxRate", 7));
  EXPECT_EQ(testsupport::data().taxConfigs().defaultTaxRate(), 7.0);
}

// One text and whether the static check should accept it.
struct ValidityCase {
  const char* text;
  bool valid;
};

// The checks are static, so these tables need no store and use plain TestWithParam.
class EmailValidity : public ::testing::TestWithParam<ValidityCase> {};
// The rows carry no names, so each failure prints the text that was tried.
TEST_P(EmailValidity, Matches) {
  EXPECT_EQ(StoreConfigs::_isValidEmail(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}
// Endings of two to four letters such as ae, com and info pass, while museum and a single letter
// fail. A plus in the local part, a doubled @, any leading or trailing space or newline, and a
// non-ASCII letter are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, EmailValidity,
    ::testing::Values(ValidityCase{"shop@grocer.ae", true}, ValidityCase{"Shop.Owner@Grocer.com", true},
                      ValidityCase{"a-b_c@mail.example.info", true}, ValidityCase{"shop+1@grocer.ae", false},
                      ValidityCase{"shop@grocer.museum", false}, ValidityCase{" shop@grocer.ae", false},
                      ValidityCase{"shop@grocer.ae ", false}, ValidityCase{"shop@grocer.ae\n", false},
                      ValidityCase{"", false}, ValidityCase{"shop@grocer", false},
                      ValidityCase{"shop@@grocer.ae", false}, ValidityCase{"shöp@grocer.ae", false},
                      ValidityCase{"shop@grocer.a", false}));

class PhoneValidity : public ::testing::TestWithParam<ValidityCase> {};
TEST_P(PhoneValidity, CountsDigitsAndPlus) {
  EXPECT_EQ(StoreConfigs::_isValidPhone(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}
// The rows count digits and plus signs only, so "(04) 123-45" passes with seven digits and
// "+++++++" with seven plus signs. Seven to fifteen pass, six or sixteen are refused, and "phone:
// none" and the empty text fail.
INSTANTIATE_TEST_SUITE_P(Table, PhoneValidity,
                         ::testing::Values(ValidityCase{"+971 50 123 4567", true}, ValidityCase{"1234567", true},
                                           ValidityCase{"123456789012345", true}, ValidityCase{"123 456", false},
                                           ValidityCase{"1234567890123456", false}, ValidityCase{"(04) 123-45", true},
                                           ValidityCase{"phone: none", false}, ValidityCase{"", false},
                                           ValidityCase{"+++++++", true}));

}  // namespace
