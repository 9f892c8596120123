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
  EXPECT_EQ(StoreConfigs::storeName(), QString());
  EXPECT_EQ(StoreConfigs::storeAddress(), QString());
  EXPECT_EQ(StoreConfigs::storePhone(), QString());
  EXPECT_EQ(StoreConfigs::storeEmail(), QString());
  EXPECT_EQ(StoreConfigs::storeCurrency(), QStringLiteral("AED"));
  EXPECT_FALSE(TaxConfigs::taxEnabled());
  EXPECT_EQ(TaxConfigs::defaultTaxRate(), 5.0);
  EXPECT_EQ(TaxConfigs::taxLabel(), QStringLiteral("VAT"));
  EXPECT_EQ(TaxConfigs::businessTaxNumber(), QString());
  EXPECT_EQ(TaxConfigs::taxNumberLabel(), QStringLiteral("TRN"));
  EXPECT_EQ(TaxConfigs::taxCalculationMethod(), QStringLiteral("exclusive"));
  EXPECT_EQ(InvoiceConfigs::invoicePrefix(), QStringLiteral("INV-"));
  EXPECT_EQ(InvoiceConfigs::invoiceStartNumber(), 1000);
  EXPECT_EQ(InvoiceConfigs::invoiceTitle(), QStringLiteral("INVOICE"));
  EXPECT_EQ(InvoiceConfigs::invoiceFooterText(), QStringLiteral("Thank you for your business!"));
  EXPECT_TRUE(InvoiceConfigs::showInvoiceDate());
  EXPECT_TRUE(InvoiceConfigs::showItemCode());
  EXPECT_FALSE(InvoiceConfigs::showPaymentMethod());
  EXPECT_FALSE(InvoiceConfigs::showQrCode());
  EXPECT_FALSE(PriceDiscountConfigs::allowManualPriceChange());
  EXPECT_TRUE(PriceDiscountConfigs::enableProductLevelDiscounts());
  EXPECT_TRUE(PriceDiscountConfigs::enableInvoiceLevelDiscounts());
  EXPECT_EQ(PrintConfigs::paperSize(), QStringLiteral("80mm"));
  EXPECT_EQ(InvoiceConfigs::getCurrentInvoiceNumber(), QStringLiteral("INV-1000"));
  EXPECT_EQ(DB::main()->length(), 0u);  // reading stores nothing
}

// One setter call: the key, the call, whether it stores, and the stored value.
struct SetterCase {
  const char* name;
  const char* key;
  std::function<bool()> call;
  bool stored;
  norv::Value value;  // expected value under key afterwards (null: absent)
};

class SettingSetters : public StoreTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SettingSetters, StoreWhatTheRuleAccepts) {
  const SetterCase& c = GetParam();
  EXPECT_EQ(c.call(), c.stored);
  const norv::Value* v = DB::main()->find(c.key);
  if (c.stored) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(v->kind(), c.value.kind());
  } else {
    EXPECT_EQ(v, nullptr);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingSetters,
    ::testing::Values(
        SetterCase{"nameTrimmed", "storeName", [] { return StoreConfigs::storeName("  Corner Grocery \t"); }, true, "Corner Grocery"},
        SetterCase{"nameBlank", "storeName", [] { return StoreConfigs::storeName("   "); }, false, {}},
        SetterCase{"addressEmpty", "storeAddress", [] { return StoreConfigs::storeAddress("  "); }, true, ""},
        SetterCase{"phoneSpaces", "storePhone", [] { return StoreConfigs::storePhone(" +971 50 123 4567 "); }, true, "+971 50 123 4567"},
        SetterCase{"phoneSixDigits", "storePhone", [] { return StoreConfigs::storePhone("123 456"); }, false, {}},
        SetterCase{"phoneSixteen", "storePhone", [] { return StoreConfigs::storePhone("1234567890123456"); }, false, {}},
        SetterCase{"emailLowered", "storeEmail", [] { return StoreConfigs::storeEmail("Shop.Owner@Grocer.ae"); }, true, "shop.owner@grocer.ae"},
        SetterCase{"emailLeadingSpace", "storeEmail", [] { return StoreConfigs::storeEmail(" shop@grocer.ae"); }, false, {}},
        SetterCase{"taxEnabled", "taxEnabled", [] { return TaxConfigs::taxEnabled(true); }, true, true},
        SetterCase{"rate100", "defaultTaxRate", [] { return TaxConfigs::defaultTaxRate(100); }, true, 100.0},
        SetterCase{"rate0", "defaultTaxRate", [] { return TaxConfigs::defaultTaxRate(0); }, true, 0.0},
        SetterCase{"rateAbove", "defaultTaxRate", [] { return TaxConfigs::defaultTaxRate(100.01); }, false, {}},
        SetterCase{"rateNegative", "defaultTaxRate", [] { return TaxConfigs::defaultTaxRate(-1); }, false, {}},
        SetterCase{"rateNaN", "defaultTaxRate", [] { return TaxConfigs::defaultTaxRate(kNaN); }, false, {}},
        SetterCase{"labelTrimmed", "taxLabel", [] { return TaxConfigs::taxLabel(" GST "); }, true, "GST"},
        SetterCase{"labelBlank", "taxLabel", [] { return TaxConfigs::taxLabel(""); }, false, {}},
        SetterCase{"included", "taxIncludedInPrice", [] { return TaxConfigs::taxIncludedInPrice(true); }, true, true},
        SetterCase{"taxNumber", "businessTaxNumber", [] { return TaxConfigs::businessTaxNumber(" 100 "); }, true, "100"},
        SetterCase{"numberLabelUpper", "taxNumberLabel", [] { return TaxConfigs::taxNumberLabel(" trn no "); }, true, "TRN NO"},
        SetterCase{"numberLabelBlank", "taxNumberLabel", [] { return TaxConfigs::taxNumberLabel(" "); }, false, {}},
        SetterCase{"methodCapital", "taxCalculationMethod", [] { return TaxConfigs::taxCalculationMethod("Inclusive"); }, true, "inclusive"},
        SetterCase{"methodUnknown", "taxCalculationMethod", [] { return TaxConfigs::taxCalculationMethod("compound"); }, false, {}},
        SetterCase{"methodSpaced", "taxCalculationMethod", [] { return TaxConfigs::taxCalculationMethod(" exclusive"); }, false, {}},
        SetterCase{"prefixUpper", "invoicePrefix", [] { return InvoiceConfigs::invoicePrefix("  inv/ "); }, true, "INV/"},
        SetterCase{"prefixBlank", "invoicePrefix", [] { return InvoiceConfigs::invoicePrefix("   "); }, false, {}},
        SetterCase{"start2000", "invoiceStartNumber", [] { return InvoiceConfigs::invoiceStartNumber(2000); }, true, std::int64_t{2000}},
        SetterCase{"start0", "invoiceStartNumber", [] { return InvoiceConfigs::invoiceStartNumber(0); }, false, {}},
        SetterCase{"startNegative", "invoiceStartNumber", [] { return InvoiceConfigs::invoiceStartNumber(-5); }, false, {}},
        SetterCase{"titleUpper", "invoiceTitle", [] { return InvoiceConfigs::invoiceTitle(" tax invoice "); }, true, "TAX INVOICE"},
        SetterCase{"titleBlank", "invoiceTitle", [] { return InvoiceConfigs::invoiceTitle(""); }, false, {}},
        SetterCase{"footerEmpty", "invoiceFooterText", [] { return InvoiceConfigs::invoiceFooterText("  "); }, true, ""},
        SetterCase{"showDate", "showInvoiceDate", [] { return InvoiceConfigs::showInvoiceDate(false); }, true, false},
        SetterCase{"showCode", "showItemCode", [] { return InvoiceConfigs::showItemCode(false); }, true, false},
        SetterCase{"showPayment", "showPaymentMethod", [] { return InvoiceConfigs::showPaymentMethod(true); }, true, true},
        SetterCase{"showQr", "showQrCode", [] { return InvoiceConfigs::showQrCode(true); }, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settings, RefusedValueKeepsTheEarlierOne) {
  ASSERT_TRUE(StoreConfigs::storeName("Corner Grocery"));
  ASSERT_TRUE(StoreConfigs::storeEmail("shop@grocer.ae"));
  ASSERT_TRUE(StoreConfigs::storeAddress("Deira"));
  EXPECT_FALSE(StoreConfigs::storeName(" "));
  EXPECT_FALSE(StoreConfigs::storeEmail(""));
  EXPECT_TRUE(StoreConfigs::storeAddress(""));
  EXPECT_EQ(StoreConfigs::storeName(), QStringLiteral("Corner Grocery"));
  EXPECT_EQ(StoreConfigs::storeEmail(), QStringLiteral("shop@grocer.ae"));
  EXPECT_EQ(StoreConfigs::storeAddress(), QString());  // the address can be cleared

  ASSERT_TRUE(InvoiceConfigs::invoicePrefix("ab-"));
  EXPECT_FALSE(InvoiceConfigs::invoicePrefix("   "));
  EXPECT_EQ(InvoiceConfigs::invoicePrefix(), QStringLiteral("AB-"));
}

TEST_F(Settings, UpdatesCallTheSettersAndNameTheRefusedKeys) {
  StoreConfigs::storeEmail("old@grocer.ae");
  EXPECT_EQ(StoreConfigs::updateStoreData({.address = " Souk ", .email = "", .name = " Corner ",
                                           .phone = "12"}),
            (QStringList{"storePhone", "storeEmail"}));
  EXPECT_EQ(StoreConfigs::storeName(), QStringLiteral("Corner"));
  EXPECT_EQ(StoreConfigs::storeAddress(), QStringLiteral("Souk"));
  EXPECT_EQ(StoreConfigs::storeEmail(), QStringLiteral("old@grocer.ae"));
  EXPECT_FALSE(DB::main()->containsKey("storePhone"));

  EXPECT_EQ(TaxConfigs::updateTaxSettings({.businessTaxNumber = " 100234567800003 ",
                                           .calculationMethod = "INCLUSIVE",
                                           .enabled = true,
                                           .includedInPrice = true,
                                           .taxLabel = "",
                                           .taxNumberLabel = "trn",
                                           .rate = 150}),
            (QStringList{"defaultTaxRate", "taxLabel"}));
  EXPECT_TRUE(TaxConfigs::taxEnabled());
  EXPECT_EQ(TaxConfigs::defaultTaxRate(), 5.0);
  EXPECT_EQ(TaxConfigs::taxLabel(), QStringLiteral("VAT"));
  EXPECT_EQ(DB::main()->get("taxIncludedInPrice"), norv::Value(true));
  EXPECT_EQ(TaxConfigs::businessTaxNumber(), QStringLiteral("100234567800003"));
  EXPECT_EQ(TaxConfigs::taxNumberLabel(), QStringLiteral("TRN"));
  EXPECT_EQ(TaxConfigs::taxCalculationMethod(), QStringLiteral("inclusive"));

  EXPECT_TRUE(InvoiceConfigs::updateInvoiceSettings({.footerText = " Shukran ",
                                                     .prefix = "s-",
                                                     .startNumber = 7,
                                                     .title = "receipt",
                                                     .showInvoiceDate = false,
                                                     .showItemCode = false,
                                                     .showPaymentMethod = true,
                                                     .showQrCode = true})
                  .isEmpty());
  EXPECT_EQ(InvoiceConfigs::invoiceFooterText(), QStringLiteral("Shukran"));
  EXPECT_EQ(InvoiceConfigs::invoiceTitle(), QStringLiteral("RECEIPT"));
  EXPECT_FALSE(InvoiceConfigs::showInvoiceDate());
  EXPECT_FALSE(InvoiceConfigs::showItemCode());
  EXPECT_TRUE(InvoiceConfigs::showPaymentMethod());
  EXPECT_TRUE(InvoiceConfigs::showQrCode());
  EXPECT_EQ(InvoiceConfigs::getCurrentInvoiceNumber(), QStringLiteral("S-0007"));

  // The setters are called in their fixed order: the keys reach the box in it.
  std::vector<std::string> order;
  auto sub = DB::main()->watch([&](const norv::BoxEvent& e) { order.push_back(e.key.asString()); });
  InvoiceConfigs::updateInvoiceSettings({.footerText = "f", .prefix = "p", .startNumber = 1,
                                         .title = "t"});
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"invoicePrefix", "invoiceStartNumber", "invoiceTitle",
                                             "showInvoiceDate", "showItemCode", "showPaymentMethod",
                                             "invoiceFooterText", "showQrCode"}));
}

TEST_F(Settings, GetterOfAWrongKindFails) {
  await(DB::main()->put("defaultTaxRate", "5"));
  EXPECT_THROW(TaxConfigs::defaultTaxRate(), RecordError);
  await(DB::main()->put("showQrCode", 1));
  EXPECT_THROW(InvoiceConfigs::showQrCode(), RecordError);
  await(DB::main()->put("storeName", 5.0));
  EXPECT_THROW(StoreConfigs::storeName(), RecordError);
  await(DB::main()->put("invoiceStartNumber", 10.0));
  EXPECT_THROW(InvoiceConfigs::invoiceStartNumber(), RecordError);
  // A null value reads as the default; an integer rate reads as a double.
  await(DB::main()->put("taxLabel", norv::Value()));
  EXPECT_EQ(TaxConfigs::taxLabel(), QStringLiteral("VAT"));
  await(DB::main()->put("defaultTaxRate", 7));
  EXPECT_EQ(TaxConfigs::defaultTaxRate(), 7.0);
}

struct ValidityCase {
  const char* text;
  bool valid;
};

class EmailValidity : public ::testing::TestWithParam<ValidityCase> {};
TEST_P(EmailValidity, Matches) {
  EXPECT_EQ(StoreConfigs::_isValidEmail(QString::fromUtf8(GetParam().text)), GetParam().valid)
      << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Table, EmailValidity,
    ::testing::Values(ValidityCase{"shop@grocer.ae", true}, ValidityCase{"Shop.Owner@Grocer.com", true},
                      ValidityCase{"a-b_c@mail.example.info", true},
                      ValidityCase{"shop+1@grocer.ae", false}, ValidityCase{"shop@grocer.museum", false},
                      ValidityCase{" shop@grocer.ae", false}, ValidityCase{"shop@grocer.ae ", false},
                      ValidityCase{"shop@grocer.ae\n", false}, ValidityCase{"", false},
                      ValidityCase{"shop@grocer", false}, ValidityCase{"shop@@grocer.ae", false},
                      ValidityCase{"shöp@grocer.ae", false}, ValidityCase{"shop@grocer.a", false}));

class PhoneValidity : public ::testing::TestWithParam<ValidityCase> {};
TEST_P(PhoneValidity, CountsDigitsAndPlus) {
  EXPECT_EQ(StoreConfigs::_isValidPhone(QString::fromUtf8(GetParam().text)), GetParam().valid)
      << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Table, PhoneValidity,
    ::testing::Values(ValidityCase{"+971 50 123 4567", true}, ValidityCase{"1234567", true},
                      ValidityCase{"123456789012345", true}, ValidityCase{"123 456", false},
                      ValidityCase{"1234567890123456", false}, ValidityCase{"(04) 123-45", true},
                      ValidityCase{"phone: none", false}, ValidityCase{"", false},
                      ValidityCase{"+++++++", true}));

}  // namespace
