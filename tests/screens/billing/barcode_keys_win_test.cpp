// The scanner at the till as Windows delivers its keys: each press carries
// the key's virtual-key code beside the text the active keyboard layout
// gives it. A scanner presses the keys of the characters it reads as if on
// a US keyboard, so on an Arabic, Persian or AZERTY layout the text is not
// the character scanned; the code must still be read from the keys.
#include <QtTest>

#include <vector>

#include "screens/billing/barcode_listener.h"
#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

struct NativeKey {
  int key;             // what Qt makes of it
  quint32 virtualKey;  // VK_*
  QString text;        // what the layout gives
  Qt::KeyboardModifiers modifiers;
};

constexpr quint32 kVkShift = 0x10, kVkReturn = 0x0D, kVkTab = 0x09, kVkNumpad0 = 0x60;

// The text a layout gives a key: its digits (0-9) and its letters
// (capitals, A-Z, typed with Shift as a scanner does).
struct Layout {
  QStringList digits;
  QStringList capitals;  // empty: the capital itself
};

QStringList each(const QString& s) {
  QStringList out;
  for (const QChar c : s) out << QString(c);
  return out;
}

const Layout kUs{each(QStringLiteral("0123456789")), {}};
// Arabic (102) AZERTY: the digits need Shift; unshifted the row gives these.
const Layout kArabicAzerty{each(QString::fromUtf8("\u00e0&\u00e9\"'(-\u00e8_\u00e7")), {}};
// Persian: Extended Arabic-Indic digits.
const Layout kPersian{each(QString::fromUtf8("\u06f0\u06f1\u06f2\u06f3\u06f4\u06f5\u06f6\u06f7\u06f8\u06f9")), {}};
// Arabic (101): Shift with a letter key gives harakat and hamza forms; B
// gives two characters (lam with alef madda).
Layout arabic101() {
  Layout l{each(QStringLiteral("0123456789")), {}};
  for (int i = 0; i < 26; ++i) l.capitals << QString();
  l.capitals[0] = QString::fromUtf8("\u0650");        // A
  l.capitals[1] = QString::fromUtf8("\u0644\u0622");  // B
  l.capitals[7] = QString::fromUtf8("\u0623");        // H
  return l;
}

// The keys a scanner presses for `code` under `layout`, ended by Enter.
std::vector<NativeKey> scannerKeys(const QString& code, const Layout& layout, bool keypadDigits = false) {
  std::vector<NativeKey> keys;
  for (const QChar c : code) {
    if (c.isDigit()) {
      const int d = c.digitValue();
      if (keypadDigits) {
        keys.push_back({Qt::Key_0 + d, kVkNumpad0 + d, QString(c), Qt::KeypadModifier});
      } else {
        const QString text = layout.digits[d];
        const int key = text[0].isDigit() && text[0].unicode() < 0x80 ? Qt::Key_0 + d : int(text[0].unicode());
        keys.push_back({key, quint32(0x30 + d), text, Qt::NoModifier});
      }
    } else {
      const int i = c.unicode() - 'A';
      QString text = layout.capitals.isEmpty() ? QString(c) : layout.capitals[i];
      if (text.isEmpty()) text = QString(c);
      keys.push_back({Qt::Key_Shift, kVkShift, QString(), Qt::ShiftModifier});
      keys.push_back({Qt::Key_A + i, quint32('A' + i), text, Qt::ShiftModifier});
    }
  }
  keys.push_back({Qt::Key_Return, kVkReturn, QStringLiteral("\r"), Qt::NoModifier});
  return keys;
}

// Each press and its release, stamped by the window system `gapMs` apart.
void send(Till& t, const std::vector<NativeKey>& keys, int gapMs) {
  static quint64 stamp = 5'000'000;
  for (const NativeKey& k : keys) {
    t.g.clock().advance(gapMs);
    stamp += gapMs;
    QWidget* to = t.keyTarget();
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, 0, k.virtualKey, 0, k.text);
    press.setTimestamp(stamp);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, 0, k.virtualKey, 0, k.text);
    release.setTimestamp(stamp + 1);
    QApplication::sendEvent(to, &release);
  }
}

}  // namespace

class BarcodeKeysWinTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void characterIsTheVirtualKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");
    QTest::newRow("digit, US") << int(Qt::Key_7) << quint32(0x37) << "7"
                               << "7";
    QTest::newRow("digit, Persian") << 0x06f7 << quint32(0x37) << QString::fromUtf8("\u06f7") << "7";
    QTest::newRow("digit, AZERTY") << int(Qt::Key_Egrave) << quint32(0x37) << QString::fromUtf8("\u00e8") << "7";
    QTest::newRow("capital, Arabic (101)")
        << int(Qt::Key_B) << quint32('B') << QString::fromUtf8("\u0644\u0622") << "B";
    QTest::newRow("keypad digit") << int(Qt::Key_4) << quint32(kVkNumpad0 + 4) << "4"
                                  << "4";
    QTest::newRow("Enter") << int(Qt::Key_Return) << kVkReturn << "\r"
                           << "";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << kVkTab << "\t"
                         << "";
    QTest::newRow("Shift") << int(Qt::Key_Shift) << kVkShift << ""
                           << "";
  }
  void characterIsTheVirtualKeys() {
    QFETCH(int, key);
    QFETCH(quint32, virtualKey);
    QFETCH(QString, text);
    QFETCH(QString, character);
    const QKeyEvent e(QEvent::KeyPress, key, {}, 0, virtualKey, 0, text);
    QCOMPARE(BarcodeListener::characterOf(e), character);
  }

  void scanUnderAnyLayoutAddsTheProduct_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("keypad");
    QTest::newRow("US") << "6291041500213"
                        << "us" << false;
    QTest::newRow("Arabic (102) AZERTY") << "6291041500213"
                                         << "azerty" << false;
    QTest::newRow("Persian") << "6291041500213"
                             << "persian" << false;
    QTest::newRow("Arabic (101), capitals and digits") << "ABH2024"
                                                       << "arabic101" << false;
    QTest::newRow("keypad digits") << "6291041500213"
                                   << "us" << true;
  }
  void scanUnderAnyLayoutAddsTheProduct() {
    QFETCH(QString, code);
    QFETCH(QString, layout);
    QFETCH(bool, keypad);
    const Layout l = layout == "azerty"      ? kArabicAzerty
                     : layout == "persian"   ? kPersian
                     : layout == "arabic101" ? arabic101()
                                             : kUs;
    Till t;
    t.add(product(QStringLiteral("Laban 1L"), code, 4.25));
    Billing* b = t.open();
    send(t, scannerKeys(code, l, keypad), 5);
    QTRY_COMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].barcode, code);
    QVERIFY2(t.banners().isEmpty(), qPrintable(t.banners().join(QStringLiteral("; "))));
  }
};

QTEST_MAIN(BarcodeKeysWinTest)
#include "barcode_keys_win_test.moc"
