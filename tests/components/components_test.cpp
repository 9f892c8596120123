// The shared display elements on real windows: banners, the submit button,
// form boxes, section buttons, the outlined field and the dirham amount.
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include "components/common/assets.h"
#include "components/common/dirhams.h"
#include "components/common/form_item.h"
#include "components/common/labelled_icon_button.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"
#include "components/common/colors.h"
#include "screens/main/main_window.h"
#include "support/gui_context.h"
#include "screens/main/theme.h"

namespace {

QList<SnackBanner*> bannersOf(QWidget* window) {
  QList<SnackBanner*> shown;
  for (SnackBanner* b : window->findChildren<SnackBanner*>())
    if (b->isVisible()) shown << b;
  return shown;
}

// Share of pixels in the image whose colour is close to `c`.
double shareOf(const QImage& img, const QColor& c) {
  int hits = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) < 8 && std::abs(p.green() - c.green()) < 8 && std::abs(p.blue() - c.blue()) < 8)
        ++hits;
    }
  return double(hits) / (img.width() * img.height());
}

}  // namespace

class TestComponents : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { applyLightTheme(*qApp); }

  // The interface font ships with the program: the theme sets it, and it is
  // the one drawn, with Latin and Arabic letters, also where the computer
  // has no fonts of its own (run again that way by CTest).
  void interfaceFontShipsWithTheProgram() {
    QCOMPARE(interfaceFontFamily(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QApplication::font().families().value(0), QStringLiteral("DejaVu Sans"));
    QLabel label(QStringLiteral("Total"));
    QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("DejaVu Sans"));
    QFont bold = label.font();
    bold.setWeight(QFont::Bold);
    QCOMPARE(QFontInfo(bold).styleName(), QStringLiteral("Bold"));
    const QRawFont raw = QRawFont::fromFont(label.font(), QFontDatabase::Arabic);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("DejaVu Sans"));
    QVERIFY(raw.supportsCharacter(QChar(0x0628)));  // Arabic letter beh
    QVERIFY(raw.supportsCharacter(QLatin1Char('A')));
  }

  void rootWindowUsesTheLightSchemeEvenOnADarkDesktop() {
    // A dark desktop palette, as a dark system setting would give.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    testsupport::GuiContext ctx;
    MainWindow app(ctx.context());
    QCOMPARE(app.windowTitle(), QStringLiteral("Tillvane"));
    const QPalette pal = QApplication::palette();
    QVERIFY(pal.color(QPalette::Window).lightness() > 230);
    QVERIFY(pal.color(QPalette::Base).lightness() > 230);
    QVERIFY(pal.color(QPalette::WindowText).lightness() < 40);
    QCOMPARE(pal.color(QPalette::Highlight), primaryColor);
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
  }

  void bannerDefaultsToTheAccentColourAndLivesOneAndAHalfSeconds() {
    QWidget window;
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QElapsedTimer clock;
    clock.start();
    QPointer<SnackBanner> banner = snack(&window, QStringLiteral("Product Added"));
    QVERIFY(banner);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->colour(), primaryColor);
    QCOMPARE(banner->message(), QStringLiteral("Product Added"));
    QVERIFY(!banner->hasIcon());
    // The face is painted in the colour it reports.
    QVERIFY(shareOf(banner->grab().toImage(), primaryColor) > 0.5);
    // Bottom of the window, 20 from its bottom edge, clear of the sides.
    QCOMPARE(banner->geometry().bottom() + 1, window.height() - 20);
    QVERIFY(banner->geometry().left() >= 20);
    QVERIFY(banner->geometry().right() < window.width() - 20);

    QTRY_VERIFY_WITH_TIMEOUT(banner.isNull(), 5000);
    // Never gone early: the banner's whole life is 1.5 s.
    QVERIFY2(clock.elapsed() >= 1450, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(bannersOf(&window).isEmpty());
  }

  void bannerWidthIsCappedAtThirtyPercent_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QString>("message");
    QTest::newRow("long message, 1200")
        << 1200 << QStringLiteral("The receipt printer did not answer; check that it is switched on and has paper");
    QTest::newRow("long message, 1920") << 1920 << QString(QStringLiteral("Settings saved ")).repeated(12);
    QTest::newRow("short message, 1200") << 1200 << QStringLiteral("Printer saved");
  }
  void bannerWidthIsCappedAtThirtyPercent() {
    QFETCH(int, windowWidth);
    QFETCH(QString, message);
    QWidget window;
    window.resize(windowWidth, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<SnackBanner> banner = snack(&window, message, QColor(Qt::red));
    QVERIFY(banner);
    QVERIFY(banner->width() <= int(windowWidth * 0.30));
    // The whole text is shown: wrapped, never cut.
    auto* label = banner->findChild<QLabel*>(QStringLiteral("snackText"));
    QVERIFY(label);
    QCOMPARE(label->text(), message);
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    // Still capped after the window grows or shrinks.
    window.resize(windowWidth / 2 + 300, 700);
    QTRY_VERIFY(banner->width() <= int(window.width() * 0.30));
    QCOMPARE(banner->geometry().bottom() + 1, window.height() - 20);
  }

  void secondBannerReplacesTheFirst() {
    QWidget window;
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<SnackBanner> first = snack(&window, QStringLiteral("Product Added"));
    QTest::qWait(1000);
    QElapsedTimer clock;
    clock.start();
    QPointer<SnackBanner> second =
        snack(&window, QStringLiteral("Product not found"), QColor(Qt::red), makeIcon(Icon::Error, Qt::white));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(bannersOf(&window).size(), 1);
    QCOMPARE(bannersOf(&window).first()->message(), QStringLiteral("Product not found"));
    QCOMPARE(second->colour(), QColor(Qt::red));
    QVERIFY(second->hasIcon());
    // The second gets its own full 1.5 s: the first one's end takes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 5000);
    QVERIFY2(clock.elapsed() >= 1450, qPrintable(QString::number(clock.elapsed())));
  }

  void bannerWithoutWindowIsHarmless() {
    // No context and no active window: nothing to show it in, and no crash.
    if (QApplication::activeWindow()) QSKIP("a window is active");
    QVERIFY(snack(nullptr, QStringLiteral("Nobody sees this")).isNull());
  }

  void submitButtonRunsItsActionFromTheFaceOnly() {
    int presses = 0;
    SubmitButton button([&] { ++presses; }, QStringLiteral("Save"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.faceRect().size(), QSize(150, 50));
    QCOMPARE(button.faceRect().top(), 10);
    QVERIFY(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.faceRect().center());
    QCOMPARE(presses, 1);
    // The gap above the face is not the button.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(75, 4));
    QCOMPARE(presses, 1);
  }

  void submitButtonWithoutActionIsDisabled() {
    SubmitButton button(nullptr, QStringLiteral("Save"));
    QVERIFY(!button.isEnabled());
  }

  void formBoxesFollowThirtyPercentOfTheWindow() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new OutlinedTextField(QStringLiteral("Store Name"));
    auto* toggle = new Switch(false);
    QWidget* item = formItem(field);
    QWidget* row = formRow(toggle, QStringLiteral("Show QR Code"));
    column->addWidget(item);
    column->addWidget(row);
    column->addStretch(1);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(item->width(), 300);
    QCOMPARE(row->width(), 300);
    // 20 below the field.
    QCOMPARE(item->height() - field->height(), 20);
    window.resize(1500, 800);
    QTRY_COMPARE(item->width(), 450);
    QCOMPARE(row->width(), 450);

    // The row's label flips its switch, as the switch itself does.
    auto* label = row->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Show QR Code"));
    QCOMPARE(label->font().pixelSize(), 16);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
    toggle->setEnabled(false);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
  }

  void sectionButtonLooksAsSelectedAndTapsFromTheTileOnly() {
    int taps = 0;
    LabelledIconButton button(
        QStringLiteral("Billing"), Icon::TableChart, [&] { ++taps; }, false);
    button.resize(button.sizeHint());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.tileRect().width(), 90);
    QCOMPARE(button.width(), 110);

    QCOMPARE(button.foreground(), QColor(Qt::black));
    QVERIFY(shareOf(button.grab().toImage(), primaryColor) < 0.01);
    button.setSelected(true);
    QCOMPARE(button.foreground(), QColor(Qt::white));
    QCOMPARE(button.background(), primaryColor);
    const QImage selected = button.grab().toImage();
    QVERIFY(shareOf(selected, primaryColor) > 0.4);
    QVERIFY(shareOf(selected, Qt::white) > 0.02);  // icon and label in white

    QTest::mouseClick(&button, Qt::LeftButton, {}, button.tileRect().center());
    QCOMPARE(taps, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, button.height() / 2));  // side margin
    QCOMPARE(taps, 1);
  }

  void outlinedFieldRaisesItsLabelWhenFocusedOrFilled() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* empty = new OutlinedTextField(QStringLiteral("Phone"));
    auto* filled = new OutlinedTextField(QStringLiteral("Store Name"), QStringLiteral("Corner Grocery"));
    column->addWidget(empty);
    column->addWidget(filled);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    filled->lineEdit()->setFocus();
    QTRY_VERIFY(filled->lineEdit()->hasFocus());
    QVERIFY(!empty->isLabelFloating());
    QVERIFY(filled->isLabelFloating());
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(5, empty->height() / 2));
    QTRY_VERIFY(empty->lineEdit()->hasFocus());
    QVERIFY(empty->isLabelFloating());
    QTest::keyClicks(empty->lineEdit(), QStringLiteral("050 123 4567"));
    QCOMPARE(empty->text(), QStringLiteral("050 123 4567"));
    filled->lineEdit()->clear();
    QVERIFY(!filled->isLabelFloating());
  }

  void dirhamsShowsSignAndAmountInItsColour() {
    Dirhams sign(QString(), QColor(Qt::red), 20, 20);
    Dirhams amount(QStringLiteral("1,250.50"), QColor(Qt::red), 20, 20);
    // The sign alone is narrower than sign + gap + text.
    QVERIFY(sign.sizeHint().width() >= int(Dirhams::signWidth(20)));
    QVERIFY(amount.sizeHint().width() > sign.sizeHint().width() + 40);
    amount.resize(amount.sizeHint());
    const QImage img = amount.grab().toImage();
    QVERIFY(shareOf(img, Qt::red) > 0.05);
    QCOMPARE(amount.effectiveColour(), QColor(Qt::red));

    // Without a colour it takes the surrounding text colour.
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 200));
    parent.setPalette(pal);
    auto* inherited = new Dirhams(QStringLiteral("5"), std::nullopt, 16, 16, &parent);
    QCOMPARE(inherited->effectiveColour(), QColor(0, 0, 200));

    // The drawn sign fills a box about as tall as capitals of that size.
    const QRectF box = Dirhams::signPath(40).boundingRect();
    QVERIFY(box.height() > 25 && box.height() < 35);
    QVERIFY(box.bottom() <= 0.5);
  }
};

QTEST_MAIN(TestComponents)
#include "components_test.moc"
