// The reports section over a store in a temporary folder: the axis rules of
// the bar chart, both charts as drawn (labels, line, shading, bars, nothing
// below 0), the figure cards and a sale showing on the next visit.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "components/common/dirhams.h"
#include "db/app_data.h"
#include "screens/reports/daily_sales_chart.h"
#include "screens/reports/monthly_sales_bar_chart.h"
#include "screens/main/theme.h"
#include "screens/reports/reports.h"
#include "support/gui_context.h"
#include "utils/chart_axes.h"

using Values = std::vector<double>;
Q_DECLARE_METATYPE(Values)

namespace {

QString cardAmount(QWidget* screen, const QString& title) {
  auto* card = screen->findChild<QWidget*>(QStringLiteral("reportCard:") + title);
  if (!card) return QStringLiteral("<no card %1>").arg(title);
  auto* amount = card->findChild<Dirhams*>(QStringLiteral("cardAmount"));
  return amount ? amount->amount() : QStringLiteral("<no amount>");
}

ReportsDB::DailySales week(const Values& values) {
  ReportsDB::DailySales days;
  for (std::size_t i = 0; i < values.size(); ++i)
    days.emplace_back(QStringLiteral("2025-03-%1").arg(6 + int(i), 2, 10, QLatin1Char('0')), values[i]);
  return days;
}

// The chart in a window of its own, shown and grown to its values, as drawn.
QImage drawn(SalesChart& chart) {
  chart.resize(640, 380);
  chart.show();
  if (!QTest::qWaitForWindowExposed(&chart)) return {};
  if (!QTest::qWaitFor([&] { return chart.progress() == 1.0; })) return {};
  return chart.grab().toImage();
}

// Pixels inside `area` (clipped to the image) for which `is` holds.
int count(const QImage& image, QRectF area, const std::function<bool(QColor)>& is) {
  const QRect r = area.toAlignedRect().intersected(image.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += is(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}
bool bluish(QColor c) { return c.blue() - c.red() > 15; }
bool greenish(QColor c) { return c.green() - c.red() > 40 && c.green() - c.blue() > 40; }
bool ink(QColor c) { return c.lightness() < 160; }
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// The labels the chart draws left of its plot, bottom to top, each with how
// far (in pixels) it sits from where the value its text reads is on the axis,
// and whether text was drawn where it says.
struct YLabel {
  QString text;
  double offBy;
  bool inked;
};
QList<YLabel> drawnYLabels(SalesChart& chart) {
  const QImage image = drawn(chart);
  QList<YLabel> out;
  for (const SalesChart::Label& l : chart.yLabels()) {
    bool isNumber = false;
    const double value = l.text.toDouble(&isNumber);
    const bool leftOfPlot = l.rect.right() <= chart.plotArea().left();
    out.append({l.text, isNumber ? std::abs(chart.yPosition(value) - l.rect.center().y()) : 1e9,
                leftOfPlot && count(image, l.rect, ink) > 3});
  }
  return out;
}
QStringList texts(const QList<SalesChart::Label>& labels) {
  QStringList out;
  for (const SalesChart::Label& l : labels) out << l.text;
  return out;
}
QStringList texts(const QList<YLabel>& labels) {
  QStringList out;
  for (const YLabel& l : labels) out << l.text;
  return out;
}

}  // namespace

class TestReports : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;

 private Q_SLOTS:
  // The program's look: its own font, whatever the computer has.
  void initTestCase() { applyLightTheme(*qApp); }
  void init() { gui = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() { gui.reset(); }

  void axisRules_data() {
    QTest::addColumn<Values>("thisMonth");
    QTest::addColumn<Values>("lastMonth");
    QTest::addColumn<double>("maxY");
    QTest::addColumn<double>("interval");
    QTest::newRow("no values") << Values{} << Values{} << 0.0 << 1.0;
    QTest::newRow("no bills") << Values{0, 0, 0, 0} << Values{0, 0, 0, 0} << 0.0 << 1.0;
    QTest::newRow("0 and 500") << Values{0, 0, 0, 0} << Values{500, 500, 500, 500} << 550.0 << 100.0;
    QTest::newRow("eight 400s") << Values{400, 400, 400, 400} << Values{400, 400, 400, 400} << 441.0 << 200.0;
    QTest::newRow("largest 100") << Values{100, 0, 0, 0} << Values{0, 0, 0, 0} << 111.0 << 20.0;
    QTest::newRow("largest 1000") << Values{0, 0, 0, 0} << Values{1000, 0, 0, 0} << 1100.0 << 200.0;
    QTest::newRow("largest 123.4") << Values{123.4, 0, 0, 0} << Values{0, 0, 0, 0} << 136.0 << 24.68;
    QTest::newRow("negative week") << Values{-50, 0, 0, 0} << Values{0, 0, 0, 0} << 0.0 << 10.0;
  }
  void axisRules() {
    QFETCH(Values, thisMonth);
    QFETCH(Values, lastMonth);
    QTEST(salescharts::_getMaxY(thisMonth, lastMonth), "maxY");
    QTEST(salescharts::_getInterval(thisMonth, lastMonth), "interval");
  }

  void barChartAxesFollowTheRules() {
    MonthlySalesBarChart chart({0, 0, 0, 0}, {500, 500, 500, 500});
    QCOMPARE(chart.yAxis().top, 550.0);
    QCOMPARE(chart.yAxis().step, 100.0);
    QCOMPARE(chart.yAxis().ticks().front(), 0.0);
    QCOMPARE(texts(chart.xLabels()), (QStringList{"Week 1", "Week 2", "Week 3", "Week 4"}));
    QCOMPARE(chart.lastMonth()[3], 500.0);
    QCOMPARE(chart.thisMonth()[3], 0.0);

    // A narrow spread of large values: the rule's interval is kept but no
    // more than about 20 labels are drawn.
    MonthlySalesBarChart narrow({1000, 1001, 1000, 1000}, {1000, 1000, 1000, 1000});
    QCOMPARE(narrow.yAxis().top, 1102.0);
    QVERIFY(narrow.yAxis().step >= narrow.yAxis().top / 20);
    QVERIFY(std::fmod(narrow.yAxis().step / 0.2, 1.0) < 1e-6 || std::fmod(narrow.yAxis().step / 0.2, 1.0) > 1 - 1e-6);
  }

  void lineChartLabelsAreTheDays() {
    ReportsDB::DailySales days = week({0, 250.5, 0, 0, 0, 0, 0});
    QCOMPARE(salescharts::dayLabels(days), (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    DailySalesLineChart chart(days);
    drawn(chart);
    const QList<SalesChart::Label> labels = chart.xLabels();
    QCOMPARE(texts(labels), (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    // Each day's label sits under its own point, below the plot.
    for (int i = 0; i < labels.size(); ++i) {
      QVERIFY(std::abs(labels[i].rect.center().x() - chart.mapToPosition(QPointF(i, 0)).x()) < 1);
      QVERIFY(labels[i].rect.top() >= chart.plotArea().bottom());
    }
    QVERIFY(chart.yAxis().top >= 250.5);
    QCOMPARE(chart.points().size(), std::size_t(7));
    QCOMPARE(chart.points()[1], QPointF(1, 250.5));
  }

  // The y labels as drawn: each sits at its own value, none repeats, none
  // is below 0.
  void lineChartYLabels_data() {
    QTest::addColumn<Values>("week");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("no sales") << Values{0, 0, 0, 0, 0, 0, 0} << QStringList{"0", "1"};
    QTest::newRow("fils only") << Values{0, 0.25, 0, 0, 0.5, 0, 0} << QStringList{"0", "1"};
    QTest::newRow("small week") << Values{0, 1, 0, 3, 2.5, 0, 0} << QStringList{"0", "1", "2", "3"};
    QTest::newRow("seven dirhams") << Values{7, 0, 0, 0, 0, 0, 0} << QStringList{"0", "2", "4", "6", "8"};
    QTest::newRow("one busy day") << Values{0, 250.5, 0, 0, 0, 0, 0} << QStringList{"0", "100", "200", "300"};
    QTest::newRow("busy week") << Values{1200, 980, 4310, 2200, 0, 3000, 1500}
                               << QStringList{"0", "1000", "2000", "3000", "4000", "5000"};
  }
  void lineChartYLabels() {
    QFETCH(Values, week);
    QFETCH(QStringList, labels);
    DailySalesLineChart chart(::week(week));
    const QList<YLabel> drawn = drawnYLabels(chart);
    QCOMPARE(texts(drawn), labels);
    for (const YLabel& l : drawn) {
      QVERIFY2(l.offBy < 3, qPrintable(l.text));
      QVERIFY2(l.inked, qPrintable(l.text));
    }
  }

  void barChartYLabels_data() {
    QTest::addColumn<Values>("thisMonth");
    QTest::addColumn<Values>("lastMonth");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("no sales") << Values{0, 0, 0, 0} << Values{0, 0, 0, 0} << QStringList{"0", "1"};
    QTest::newRow("0 and 500") << Values{0, 0, 0, 0} << Values{500, 500, 500, 500}
                               << QStringList{"0", "100", "200", "300", "400", "500"};
    QTest::newRow("largest 123.4") << Values{123.4, 0, 0, 0} << Values{0, 0, 0, 0}
                                   << QStringList{"0.00", "24.68", "49.36", "74.04", "98.72", "123.40"};
    QTest::newRow("small spread") << Values{1, 2, 0, 0} << Values{0, 0, 0, 0}
                                  << QStringList{"0.0", "0.4", "0.8", "1.2", "1.6", "2.0", "2.4", "2.8"};
    QTest::newRow("large") << Values{120000, 95000, 30000, 0} << Values{87000, 110000, 64000, 41000}
                           << QStringList{"0", "24000", "48000", "72000", "96000", "120000"};
  }
  void barChartYLabels() {
    QFETCH(Values, thisMonth);
    QFETCH(Values, lastMonth);
    QFETCH(QStringList, labels);
    MonthlySalesBarChart chart(thisMonth, lastMonth);
    const QList<YLabel> drawn = drawnYLabels(chart);
    QCOMPARE(texts(drawn), labels);
    for (const YLabel& l : drawn) {
      QVERIFY2(l.offBy < 3, qPrintable(l.text));
      QVERIFY2(l.inked, qPrintable(l.text));
    }
  }

  // A short chart with many ticks labels only some of them, from 0, each on
  // its tick, none running into the next; a tall one labels them all.
  void barChartLabelsNeverOverlap_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("all");
    QTest::newRow("tall") << 380 << true;
    QTest::newRow("short") << 200 << false;
    QTest::newRow("very short") << 110 << false;
  }
  void barChartLabelsNeverOverlap() {
    QFETCH(int, height);
    QFETCH(bool, all);
    MonthlySalesBarChart chart({0.3, 0, 0, 0}, {0, 0, 0, 0});
    chart.resize(640, height);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QList<SalesChart::Label> labels = chart.yLabels();
    QCOMPARE(labels.size() == 17, all);
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.front().text, QStringLiteral("0.00"));
    const QStringList ticks = chart.yAxis().labels();
    for (int i = 0; i < labels.size(); ++i) {
      QVERIFY2(ticks.contains(labels[i].text), qPrintable(labels[i].text));
      const double value = labels[i].text.toDouble();
      QVERIFY(std::abs(chart.yPosition(value) - labels[i].rect.center().y()) < 1);
      if (i > 0) QVERIFY2(labels[i].rect.bottom() <= labels[i - 1].rect.top() + 0.01, qPrintable(labels[i].text));
    }
  }

  // A known week drawn: a blue dot on every day, the line and its shading
  // between the points and 0, and no blue below the zero line or above the
  // axis, also for a day with more refunded than sold.
  void lineChartDrawsTheWeek() {
    DailySalesLineChart chart(week({-40, 250.5, 0, 100, 0, 0, 50}));
    const QImage image = drawn(chart);
    QVERIFY(!image.isNull());
    const QRectF plot = chart.plotArea();
    const double zero = chart.yPosition(0);
    QVERIFY(std::abs(zero - plot.bottom()) < 1);
    for (const QPointF& p : chart.points()) {
      const QPointF at = chart.mapToPosition(QPointF(p.x(), std::max(0.0, p.y())));
      QVERIFY2(near(image.pixelColor(at.toPoint()), salescharts::blueAccent()), qPrintable(QString::number(p.x())));
    }
    // The shading under the busy day, half way down to 0.
    const QPointF peak = chart.mapToPosition(QPointF(1, 250.5));
    const QColor shade = image.pixelColor(QPointF(peak.x(), (peak.y() + zero) / 2).toPoint());
    QVERIFY2(bluish(shade) && shade != salescharts::blueAccent(), qPrintable(shade.name()));
    // Above the quiet days, nothing but the white of the box and the grid.
    QCOMPARE(count(image, QRectF(chart.mapToPosition(QPointF(4.3, 0)).x(), plot.top() + 2, 20, zero - plot.top() - 20),
                   bluish),
             0);
    QCOMPARE(count(image, QRectF(0, zero + 6, image.width(), image.height()), bluish), 0);
    QCOMPARE(count(image, QRectF(0, 0, image.width(), chart.yPosition(chart.yAxis().top) - 6), bluish), 0);
  }

  // A known month drawn: each week's bars where the chart says, this month
  // blue left of the previous month green, reaching from 0 to the value;
  // no bar for a week without sales or with more refunded than sold, and
  // nothing below the zero line. Until the first showing's growth has run,
  // no bar stands at its full height.
  void barChartDrawsTheWeeks() {
    const Values thisMonth{300, 0, 120, -50};
    const Values lastMonth{200, 250, 0, 80};
    MonthlySalesBarChart chart(thisMonth, lastMonth);
    chart.resize(640, 380);
    chart.show();
    QCOMPARE(chart.progress(), 0.0);
    const QImage start = chart.grab().toImage();
    QCOMPARE(count(start, chart.plotArea(), greenish), 0);
    const QImage image = drawn(chart);
    QVERIFY(!image.isNull());
    const double zero = chart.yPosition(0);
    for (int week = 0; week < 4; ++week) {
      const QRectF blue = chart.barRect(week, false);
      const QRectF green = chart.barRect(week, true);
      const QString row = QStringLiteral("week %1").arg(week + 1);
      QCOMPARE(blue.isEmpty(), thisMonth[std::size_t(week)] <= 0);
      QCOMPARE(green.isEmpty(), lastMonth[std::size_t(week)] <= 0);
      for (const auto& [bar, value, colour] :
           {std::tuple{blue, thisMonth[std::size_t(week)], salescharts::blueAccent()},
            std::tuple{green, lastMonth[std::size_t(week)], salescharts::green700()}}) {
        if (value <= 0) continue;
        QVERIFY2(std::abs(bar.top() - chart.yPosition(value)) < 0.5, qPrintable(row));
        QVERIFY2(std::abs(bar.bottom() - zero) < 0.5, qPrintable(row));
        QVERIFY2(near(image.pixelColor(bar.center().toPoint()), colour), qPrintable(row));
        // Filled from top to bottom, in the middle column.
        QVERIFY2(near(image.pixelColor(QPointF(bar.center().x(), bar.top() + 5).toPoint()), colour), qPrintable(row));
        QVERIFY2(near(image.pixelColor(QPointF(bar.center().x(), bar.bottom() - 2).toPoint()), colour),
                 qPrintable(row));
      }
      if (!blue.isEmpty() && !green.isEmpty()) QVERIFY(blue.right() < green.left());
    }
    // Weeks without a bar of a colour: none of that colour in the week's
    // column (week 2 and 4 of this month, week 3 of the previous one).
    const QRectF plot = chart.plotArea();
    auto column = [&](int week) {
      return QRectF(plot.left() + week * plot.width() / 4, plot.top(), plot.width() / 4, plot.height());
    };
    QCOMPARE(count(image, column(1), [](QColor c) { return near(c, salescharts::blueAccent()); }), 0);
    QCOMPARE(count(image, column(3), [](QColor c) { return near(c, salescharts::blueAccent()); }), 0);
    QCOMPARE(count(image, column(2), greenish), 0);
    QVERIFY(count(image, column(0), greenish) > 100);
    QCOMPARE(count(image, QRectF(0, zero + 1, image.width(), image.height()), bluish), 0);
    QCOMPARE(count(image, QRectF(0, zero + 1, image.width(), image.height()), greenish), 0);
  }

  void smoothCurvePassesThroughThePoints() {
    const std::vector<QPointF> pts{{0, 0}, {1, 10}, {2, 4}, {3, 4}};
    const std::vector<QPointF> curve = salescharts::smoothCurve(pts, 0.35, 8);
    QCOMPARE(curve.size(), std::size_t(25));
    for (std::size_t i = 0; i < pts.size(); ++i) {
      QVERIFY(qFuzzyCompare(curve[i * 8].x() + 1, pts[i].x() + 1));
      QVERIFY(qFuzzyCompare(curve[i * 8].y() + 1, pts[i].y() + 1));
    }
  }

  void noBillsShowZeros() {
    SalesReports screen(gui->context());
    screen.resize(1200, 620);
    screen.show();
    for (const char* t : {"Today", "This Week", "This Month", "Previous Month"})
      QCOMPARE(cardAmount(&screen, QString::fromLatin1(t)), QStringLiteral("0"));
    auto* line = screen.findChild<DailySalesLineChart*>();
    QVERIFY(line);
    QCOMPARE(line->points().size(), std::size_t(7));
    for (const QPointF& p : line->points()) QCOMPARE(p.y(), 0.0);
    // The clock stands at Wednesday 12 March 2025.
    QCOMPARE(texts(line->xLabels()), (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    auto* bars = screen.findChild<MonthlySalesBarChart*>();
    QVERIFY(bars);
    // The rule's top is 0; the drawn axis runs from 0 up one interval, never
    // below 0.
    QCOMPARE(bars->yAxis().top, 1.0);
    QCOMPARE(bars->yAxis().step, 1.0);
    QCOMPARE(texts(bars->yLabels()), (QStringList{"0", "1"}));
    for (int week = 0; week < 4; ++week)
      QVERIFY(bars->barRect(week, false).isEmpty() && bars->barRect(week, true).isEmpty());
    // Every card shows its title; the charts fit beside each other.
    QVERIFY(line->isVisible() && bars->isVisible());
    QVERIFY(line->mapTo(&screen, QPoint()).x() < bars->mapTo(&screen, QPoint()).x());
  }

  void saleMadeTodayShowsOnTheNextVisit() {
    BillDB& bills = gui->data().bills();
    auto bill = [](double price) {
      return BillModel::create(QStringLiteral("INV"), std::nullopt, std::nullopt,
                               {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Rice"),
                                                           QStringLiteral("p"), QStringLiteral("pc"), price, 1, 0.5)});
    };
    // A sale before the very first visit.
    gui->await(bills.saveBill(bill(20)));
    {
      SalesReports screen(gui->context());
      QCOMPARE(cardAmount(&screen, QStringLiteral("Today")), QStringLiteral("20.5"));
      QCOMPARE(cardAmount(&screen, QStringLiteral("This Week")), QStringLiteral("20.5"));
      QCOMPARE(cardAmount(&screen, QStringLiteral("This Month")), QStringLiteral("20.5"));
      QCOMPARE(cardAmount(&screen, QStringLiteral("Previous Month")), QStringLiteral("0"));
      // A sale while the section is shown changes nothing on it.
      gui->await(bills.saveBill(bill(9)));
      QCOMPARE(cardAmount(&screen, QStringLiteral("Today")), QStringLiteral("20.5"));
    }
    SalesReports again(gui->context());
    QCOMPARE(cardAmount(&again, QStringLiteral("Today")), QStringLiteral("30"));
    QCOMPARE(cardAmount(&again, QStringLiteral("This Week")), QStringLiteral("30"));
    QCOMPARE(cardAmount(&again, QStringLiteral("This Month")), QStringLiteral("30"));
    QCOMPARE(again.figures().days.back().second, 30.0);
    // 12 March is in the second week bucket of the month.
    QCOMPARE(again.figures().thisMonthWeeks[1], 30.0);
  }

  void reportCardShowsTitleAndAmount() {
    std::unique_ptr<QWidget> card(reportCard(QStringLiteral("Today"), 12.345));
    QCOMPARE(card->minimumWidth(), 180);
    card->adjustSize();
    QCOMPARE(card->width(), 180);
    // A large figure is shown whole: the card grows to fit it. The figure is
    // wider than a card of 180 in any font.
    std::unique_ptr<QWidget> wide(reportCard(QStringLiteral("This Month"), 123451365454.34));
    auto* amount = wide->findChild<Dirhams*>(QStringLiteral("cardAmount"));
    QCOMPARE(amount->amount(), QStringLiteral("123451365454.34"));
    QVERIFY(amount->sizeHint().width() + 32 > 180);
    wide->adjustSize();
    QVERIFY(wide->width() > 180);
    QVERIFY(wide->width() >= amount->sizeHint().width() + 32);
    QCOMPARE(card->findChild<Dirhams*>(QStringLiteral("cardAmount"))->amount(), QStringLiteral("12.35"));
    QCOMPARE(card->findChild<Dirhams*>(QStringLiteral("cardAmount"))->colour(),
             std::optional<QColor>(QColor(59, 105, 57)));
  }
};

QTEST_MAIN(TestReports)
#include "reports_test.moc"
