// The reports section over a store in a temporary folder: the axis rules of
// the bar chart, the chart labels, the figure cards and a sale showing on the
// next visit.
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include "components/common/dirhams.h"
#include "db/app_data.h"
#include "screens/reports/daily_sales_chart.h"
#include "screens/reports/monthly_sales_bar_chart.h"
#include "screens/main/theme.h"
#include "screens/reports/reports.h"
#include "support/gui_context.h"

using Values = std::vector<double>;
Q_DECLARE_METATYPE(Values)

namespace {

QString cardAmount(QWidget* screen, const QString& title) {
  auto* card = screen->findChild<QWidget*>(QStringLiteral("reportCard:") + title);
  if (!card) return QStringLiteral("<no card %1>").arg(title);
  auto* amount = card->findChild<Dirhams*>(QStringLiteral("cardAmount"));
  return amount ? amount->amount() : QStringLiteral("<no amount>");
}

// The labels the chart draws left of its plot, bottom to top, each with the
// value its text reads and how far (in pixels) it sits from where that value
// is on the axis.
struct YLabel {
  QString text;
  double offBy;
};
QList<YLabel> drawnYLabels(QChartView& view, QAbstractSeries* series) {
  view.resize(640, 380);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return {};
  QCoreApplication::processEvents();
  QChart* chart = view.chart();
  const QRectF plot = chart->plotArea();
  QList<QPair<double, QString>> found;
  for (QGraphicsItem* item : chart->scene()->items()) {
    auto* label = dynamic_cast<QGraphicsTextItem*>(item);
    if (!label || !label->isVisible() || label->toPlainText().isEmpty()) continue;
    const QRectF r = label->sceneBoundingRect();
    if (r.right() > plot.left() + 1) continue;
    found.append({r.center().y(), label->toPlainText()});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<YLabel> out;
  for (const auto& [y, text] : found) {
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    const double at = chart->mapToPosition(QPointF(0, value), series).y();
    out.append({text, isNumber ? std::abs(at - y) : 1e9});
  }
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
    QCOMPARE(chart.yAxis()->max(), 550.0);
    QCOMPARE(chart.yAxis()->tickInterval(), 100.0);
    QCOMPARE(chart.yAxis()->min(), 0.0);
    auto* x = qobject_cast<QBarCategoryAxis*>(chart.chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(x);
    QCOMPARE(x->categories(), (QStringList{"Week 1", "Week 2", "Week 3", "Week 4"}));
    const QList<QBarSet*> sets = chart.series()->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets[0]->color(), salescharts::blueAccent());  // this month
    QCOMPARE(sets[1]->color(), salescharts::green700());    // previous month
    QCOMPARE(sets[1]->at(3), 500.0);
    QVERIFY(!chart.chart()->legend()->isVisible());

    // A narrow spread of large values: the rule's interval is kept but no
    // more than about 20 labels are drawn.
    MonthlySalesBarChart narrow({1000, 1001, 1000, 1000}, {1000, 1000, 1000, 1000});
    QCOMPARE(narrow.yAxis()->max(), 1102.0);
    QVERIFY(narrow.labelStep() >= (narrow.yAxis()->max() - narrow.yAxis()->min()) / 20);
    QVERIFY(std::fmod(narrow.labelStep() / 0.2, 1.0) < 1e-6 || std::fmod(narrow.labelStep() / 0.2, 1.0) > 1 - 1e-6);
  }

  void lineChartLabelsAreTheDays() {
    ReportsDB::DailySales days;
    for (int d = 6; d <= 12; ++d)
      days.emplace_back(QStringLiteral("2025-03-%1").arg(d, 2, 10, QLatin1Char('0')), d == 7 ? 250.5 : 0.0);
    QCOMPARE(salescharts::dayLabels(days),
             (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    DailySalesLineChart chart(days);
    QCOMPARE(chart.xAxis()->categoriesLabels(), (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    QCOMPARE(chart.xAxis()->endValue(QStringLiteral("07")), 1.0);
    QCOMPARE(chart.xAxis()->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    QCOMPARE(chart.yAxis()->min(), 0.0);
    QVERIFY(chart.yAxis()->max() >= 250.5);
    QCOMPARE(chart.dots()->count(), 7);
    QCOMPARE(chart.dots()->at(1), QPointF(1, 250.5));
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
    ReportsDB::DailySales days;
    for (std::size_t i = 0; i < week.size(); ++i)
      days.emplace_back(QStringLiteral("2025-03-%1").arg(6 + int(i), 2, 10, QLatin1Char('0')), week[i]);
    DailySalesLineChart chart(days);
    QCOMPARE(chart.yAxis()->min(), 0.0);
    const QList<YLabel> drawn = drawnYLabels(chart, chart.dots());
    QCOMPARE(texts(drawn), labels);
    for (const YLabel& l : drawn) QVERIFY2(l.offBy < 3, qPrintable(l.text));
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
  }
  void barChartYLabels() {
    QFETCH(Values, thisMonth);
    QFETCH(Values, lastMonth);
    QFETCH(QStringList, labels);
    MonthlySalesBarChart chart(thisMonth, lastMonth);
    QCOMPARE(chart.yAxis()->min(), 0.0);
    const QList<YLabel> drawn = drawnYLabels(chart, chart.series());
    QCOMPARE(texts(drawn), labels);
    for (const YLabel& l : drawn) QVERIFY2(l.offBy < 3, qPrintable(l.text));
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
    QCOMPARE(line->dots()->count(), 7);
    for (const QPointF& p : line->dots()->points()) QCOMPARE(p.y(), 0.0);
    // The clock stands at Wednesday 12 March 2025.
    QCOMPARE(line->xAxis()->categoriesLabels(), (QStringList{"06", "07", "08", "09", "10", "11", "12"}));
    auto* bars = screen.findChild<MonthlySalesBarChart*>();
    QVERIFY(bars);
    // The rule's top is 0; the drawn axis runs from 0 up one interval, never
    // below 0.
    QCOMPARE(bars->yAxis()->min(), 0.0);
    QCOMPARE(bars->yAxis()->max(), 1.0);
    QCOMPARE(bars->yAxis()->tickInterval(), 1.0);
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
    QCOMPARE(card->findChild<Dirhams*>(QStringLiteral("cardAmount"))->colour(), std::optional<QColor>(QColor(59, 105, 57)));
  }
};

QTEST_MAIN(TestReports)
#include "reports_test.moc"
