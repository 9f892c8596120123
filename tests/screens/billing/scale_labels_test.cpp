// Scale labels scanned at the till on the offscreen platform: weight and
// price labels into one bill, an exact barcode before a label, bad check
// digits refused.
#include <QtTest>

#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

// One expected bill line, name and quantity; the metatype declaration lets QList<Line> be a test
// data column.
struct Line {
  QString name;
  double quantity;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Line>)

class ScaleLabelsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // With item digits 5 and three weight decimals, "2212345012343" reads item 12345 and 01234, i.e.
  // 1.234 kg of Cheese. "2590123012502" reads 12.50 under a price prefix, which is 0.5 kg of
  // olives at 25.00. "2000123015002" reads item 00123, matching Dates, at 1.500 kg. Among the
  // three cheese codes, the 21 code matches the pack's stored barcode exactly, and the 20 code
  // adds 0.750 to 1.234 for 1.984.
  void labelsScannedIntoTheBill_data() {
    QTest::addColumn<QString>("pricePrefixes");  // weight prefixes are 20-29 less these
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QStringList>("banners");
    const QString notRead = QStringLiteral("Scale label not read: the check digit does not match");
    // Cheese (PLU 12345), olives (90123) and dates (stored as 123) at 42.00,
    // 25.00 and 30.00 a kg; a pack stored under the full code 2112345007502.
    QTest::newRow("weight label") << QString() << QStringList{"2212345012343"} << QList<Line>{{"Cheese", 1.234}}
                                  << QStringList();
    QTest::newRow("exact barcode wins") << QString() << QStringList{"2112345007502"} << QList<Line>{{"Promo Pack", 1}}
                                        << QStringList();
    QTest::newRow("weight and price into one bill") << "25-29" << QStringList{"2212345012343", "2590123012502"}
                                                    << QList<Line>{{"Cheese", 1.234}, {"Olives", 0.5}} << QStringList();
    // 12.34 / 42.00 = 0.2938095..., which prices back to 12.34.
    QTest::newRow("price not a whole gram")
        << "25-29" << QStringList{"2512345012344"} << QList<Line>{{"Cheese", 0.29381}} << QStringList();
    QTest::newRow("two labels of one product add up")
        << QString() << QStringList{"2212345012343", "2112345007502", "2012345007505"}
        << QList<Line>{{"Cheese", 1.984}, {"Promo Pack", 1}} << QStringList();
    QTest::newRow("item code with leading zeros")
        << QString() << QStringList{"2000123015002"} << QList<Line>{{"Dates", 1.5}} << QStringList();
    QTest::newRow("bad check digit") << QString() << QStringList{"2212345012340"} << QList<Line>{}
                                     << QStringList{notRead};
    QTest::newRow("no product of the item")
        << QString() << QStringList{"2177777005007"} << QList<Line>{} << QStringList{"Product not found"};
  }

  void labelsScannedIntoTheBill() {
    QFETCH(QString, pricePrefixes);
    QFETCH(QStringList, codes);
    QFETCH(QList<Line>, lines);
    QFETCH(QStringList, banners);
    Till t;
    t.add(product("Cheese", "12345", 42.0, "kg"));
    t.add(product("Olives", "90123", 25.0, "kg"));
    t.add(product("Dates", "123", 30.0, "kg"));
    t.add(product("Promo Pack", "2112345007502", 10.0));
    // Only rows that name price prefixes change the settings; the others keep the defaults, under
    // which every prefix from 20 to 29 is a weight label.
    if (!pricePrefixes.isEmpty()) {
      // Weight prefixes narrow to 20-24 so the price prefixes 25-29 do not overlap them.
      const auto saved = t.g.data().scaleLabelConfigs().updateScaleSettings({.weightPrefixes = "20-24",
                                                                             .pricePrefixes = pricePrefixes,
                                                                             .itemDigits = 5,
                                                                             .weightDecimals = 3,
                                                                             .priceDecimals = 2});
      QVERIFY(t.g.await(saved).ok());
    }
    Billing* b = t.open();
    for (const QString& code : codes) t.scan(code);
    // The count is compared first, so the loop below indexes only lines that exist.
    QCOMPARE(b->lines().size(), std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const BillItemModel& l = b->lines()[static_cast<std::size_t>(i)];
      QCOMPARE(l.name, lines[i].name);
      QCOMPARE(l.quantity, lines[i].quantity);
    }
    // Only this row checks lineNet: the quantity is a rounded fraction, yet the net must come back
    // to the label's 12.34.
    if (QTest::currentDataTag() == QByteArray("price not a whole gram")) {
      QCOMPARE(*b->lines()[0].lineNet, 12.34);
    }
    // Banners are compared as a whole list, so a row that expects none also proves that no banner
    // appeared.
    QCOMPARE(t.banners(), banners);
  }
};

QTEST_MAIN(ScaleLabelsTest)
#include "scale_labels_test.moc"
