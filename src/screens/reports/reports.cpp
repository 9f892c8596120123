/*
 * Builds the reports section. The constructor has the reports store run its four computations,
 * then reads seven stored figures into figures_ through readInto, so a failing getter only logs
 * and keeps the value it had. Those figures feed a row of four report cards and, below them, two
 * chart boxes: the line chart of the last seven days and the grouped bar chart of this and the
 * previous month's weeks. lineBox_ and barBox_ are kept so that every resize can call fitCharts,
 * which sets their fixed heights from the widget's width and the height left under the cards.
 */
#include "screens/reports/reports.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dirhams.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/reports/daily_sales_chart.h"
#include "screens/reports/monthly_sales_bar_chart.h"
#include "utils/int.h"

namespace {

// A getter that fails leaves the value it had (the getters' defaults on the
// first visit); the failure goes to the debug log.
template <class T, class Fn>
void readInto(T& into, const char* name, Fn read) {
  // On success the result is assigned; if `read` throws a std::exception, `into` is never touched.
  try {
    into = read();
  } catch (const std::exception& e) {
    // The log line reads, for example, "Error in getTodaysSales: " followed by the exception's
    // text.
    qDebug().noquote() << QStringLiteral("Error in %1: ").arg(QLatin1String(name)) + QString::fromUtf8(e.what());
  }
}

// Rounded box with a light grey outline around a chart, with a caption.
QFrame* chartBox(const QString& caption, QWidget* chart, QWidget* legend, QWidget* parent) {
  auto* box = new QFrame(parent);
  // The stylesheet's #chartBox selector matches only a widget with this object name, so the
  // outline goes on the box and not on its children.
  box->setObjectName(QStringLiteral("chartBox"));
  box->setStyleSheet(
      QStringLiteral("#chartBox { border: 1px solid #dddddd; border-radius: 12px; background: white; }"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(14, 10, 14, 8);
  column->setSpacing(2);
  auto* head = new QHBoxLayout;
  QLabel* title = text(caption, {QColor(90, 90, 90), 600, 14}, box);
  // Rich text because the bar chart's caption carries coloured spans.
  title->setTextFormat(Qt::RichText);
  head->addWidget(title);
  head->addStretch(1);
  // The legend is optional; both callers here pass nullptr, so the header holds the title and a
  // stretch only.
  if (legend) head->addWidget(legend);
  column->addLayout(head);
  // The caller creates the chart without a parent; reparenting makes the box its owner.
  chart->setParent(box);
  // Stretch 1 gives the chart all the height the header leaves.
  column->addWidget(chart, 1);
  return box;
}

}  // namespace

QWidget* reportCard(const QString& title, double amount, QWidget* parent) {
  auto* card = new QFrame(parent);
  // The title goes into the name, e.g. "reportCard:Today", so each card can be told apart.
  card->setObjectName(QStringLiteral("reportCard:") + title);
  // 180 wide; a figure too long for that (a busy month) widens its card
  // rather than being cut off.
  card->setMinimumWidth(180);
  // A fixed horizontal policy keeps the card at its size hint, which the minimum of 180 bounds
  // from below.
  card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // QLabel is itself a QFrame, so a plain QFrame selector would outline the labels too; the
  // dynamic property limits the style to the card.
  card->setProperty("reportCard", true);
  card->setStyleSheet(QStringLiteral(
      "QFrame[reportCard=\"true\"] { background: white; border: 1px solid #e3e3e3; border-radius: 12px; }"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  QLabel* t = text(title, {QColor(117, 117, 117), 300, 17}, card);
  t->setObjectName(QStringLiteral("cardTitle"));
  column->addWidget(t);
  auto* value = new Dirhams(formatNumberToFixed(amount), primaryColor, 20, 18, card);
  value->setObjectName(QStringLiteral("cardAmount"));
  column->addWidget(value, 0, Qt::AlignLeft);
  return card;
}

SalesReports::SalesReports(AppContext& context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("salesReports"));
  ReportsDB& reports = context.data().reports();
  // The four computations, in this order, then the stored figures. A failing
  // computation logs itself and leaves the stored figures as they were.
  reports.saveCurrentMonthReport();
  reports.saveLastMonthSales();
  reports.saveLast7DaysSales();
  reports.saveMonthlyWeeklySales();
  // Each figure is read on its own, so one failing getter doesn't stop the others.
  readInto(figures_.today, "getTodaysSales", [&] { return reports.getTodaysSales(); });
  readInto(figures_.thisWeek, "getThisWeekSales", [&] { return reports.getThisWeekSales(); });
  readInto(figures_.thisMonth, "getThisMonthSales", [&] { return reports.getThisMonthSales(); });
  readInto(figures_.lastMonth, "getLastMonthSales", [&] { return reports.getLastMonthSales(); });
  readInto(figures_.days, "getWeeklySalesData", [&] { return reports.getWeeklySalesData(); });
  readInto(figures_.thisMonthWeeks, "getThisMonthWeeklySales", [&] { return reports.getThisMonthWeeklySales(); });
  readInto(figures_.lastMonthWeeks, "getLastMonthWeeklySales", [&] { return reports.getLastMonthWeeklySales(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(16);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(16);
  cards->addWidget(reportCard(QStringLiteral("Today"), figures_.today, this));
  cards->addWidget(reportCard(QStringLiteral("This Week"), figures_.thisWeek, this));
  cards->addWidget(reportCard(QStringLiteral("This Month"), figures_.thisMonth, this));
  cards->addWidget(reportCard(QStringLiteral("Previous Month"), figures_.lastMonth, this));
  // The trailing stretch keeps the fixed-width cards packed to the left.
  cards->addStretch(1);
  column->addLayout(cards);

  auto* charts = new QHBoxLayout;
  charts->setSpacing(16);
  lineBox_ = chartBox(QStringLiteral("Last 7 Days"), new DailySalesLineChart(figures_.days), nullptr, this);
  // The caption colours come from the same salescharts functions as the bars, blue for this month
  // and green for the previous one.
  barBox_ = chartBox(QStringLiteral("<span style='color:%1'>This Month</span> vs "
                                    "<span style='color:%2'>Previous Month</span>")
                         .arg(salescharts::blueAccent().name(), salescharts::green700().name()),
                     new MonthlySalesBarChart(figures_.thisMonthWeeks, figures_.lastMonthWeeks), nullptr, this);
  // Equal stretch splits the row into halves, which is what fitCharts assumes.
  charts->addWidget(lineBox_, 1);
  charts->addWidget(barBox_, 1);
  column->addLayout(charts);
  // Once fitCharts fixes the boxes' heights, this stretch takes the spare height at the bottom.
  column->addStretch(1);
}

void SalesReports::resizeEvent(QResizeEvent* event) {
  // The base handler runs first; fitCharts then reads the new width() and height().
  QWidget::resizeEvent(event);
  fitCharts();
}

// Each chart box keeps its width-to-height ratio (1.7 and 1.6) while it fits
// the height below the cards.
void SalesReports::fitCharts() {
  // The width minus both 20 side margins and the 16 spacing, halved; at a width of 1000 that is
  // 472, giving heights of 277 for the line box and 295 for the bar box.
  const int half = std::max(100, (width() - 40 - 16) / 2);
  // The room is the height from the top of the chart row down to the 16 bottom margin; at a height
  // of 700 with the row at y 150 it is 534, so the ratio heights win.
  const int room = std::max(120, height() - lineBox_->y() - 16);
  lineBox_->setFixedHeight(std::min(room, static_cast<int>(half / 1.7)));
  barBox_->setFixedHeight(std::min(room, static_cast<int>(half / 1.6)));
}
