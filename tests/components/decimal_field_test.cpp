// The shared two-decimal formatter on a real text field, typed into key by
// key: a refused key leaves the text and cursor as they were.
#include <QLineEdit>
#include <QtTest>

#include "components/widgets/decimal_validator.h"

class TestDecimalField : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Refused keys are dropped one at a time while later keys still land: in "1.2.3" the second
  // point is dropped and the 3 becomes a second decimal, giving "1.23"; in "1e5" only the e goes,
  // leaving "15".
  void typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole number") << "125"
                                  << "125";
    QTest::newRow("two decimals") << "12.34"
                                  << "12.34";
    QTest::newRow("third decimal refused") << "12.345"
                                           << "12.34";
    QTest::newRow("many more decimals") << "0.999999"
                                        << "0.99";
    QTest::newRow("ending in a point") << "7."
                                       << "7.";
    QTest::newRow("starting with a point") << ".5"
                                           << ".5";
    QTest::newRow("second point refused") << "1.2.3"
                                          << "1.23";
    QTest::newRow("comma refused") << "1,5"
                                   << "15";
    QTest::newRow("minus refused") << "-5"
                                   << "5";
    QTest::newRow("exponent refused") << "1e5"
                                      << "15";
    QTest::newRow("letters and spaces refused") << "a b"
                                                << "";
  }
  // Each row runs on a fresh field, and keyClicks sends every character as its own key press, so
  // each key is judged against the text built so far.
  void typing() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit field;
    usePriceFormatter(&field);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QTest::keyClicks(&field, typed);
    QCOMPARE(field.text(), shown);
  }

  // An accepted digit moves the cursor past itself, from 1 to 2, and a refused one leaves it where
  // it stood.
  void refusedKeyKeepsTextAndCursor() {
    QLineEdit field;
    usePriceFormatter(&field);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QTest::keyClicks(&field, QStringLiteral("45.67"));
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_9);  // would be 495.67: still two decimals, fine
    QCOMPARE(field.text(), QStringLiteral("495.67"));
    QCOMPARE(field.cursorPosition(), 2);
    // Position 6 is the end of "495.67", so any digit typed here would be a third decimal.
    field.setCursorPosition(6);
    QTest::keyClick(&field, Qt::Key_1);  // a third decimal
    QCOMPARE(field.text(), QStringLiteral("495.67"));
    QCOMPARE(field.cursorPosition(), 6);
  }

  // An empty text must be accepted, whether it is reached by deleting a selection or by
  // backspacing "3.2" through "3." and "3".
  void clearingIsAllowed() {
    QLineEdit field;
    usePriceFormatter(&field);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QTest::keyClicks(&field, QStringLiteral("12.50"));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QString());
    // Backspacing one by one works down to nothing as well.
    QTest::keyClicks(&field, QStringLiteral("3.2"));
    for (int i = 0; i < 3; ++i) QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QString());
    // Typing after the field was emptied still works, so clearing leaves the formatter usable.
    QTest::keyClicks(&field, QStringLiteral("8"));
    QCOMPARE(field.text(), QStringLiteral("8"));
  }
};

QTEST_MAIN(TestDecimalField)
#include "decimal_field_test.moc"
