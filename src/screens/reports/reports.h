// The reports section: four sales figures as cards (today, this week, this
// month, the previous month) and, below them, the last seven days as a line
// and the weeks of this and the previous month as bars. Every figure is
// computed afresh from the stored bills each time the section is shown.
#pragma once

#include <QWidget>

#include <vector>

#include "db/reports.h"

class AppContext;
class QFrame;

// A figure card 180 wide (wider only when the amount needs it): the title in light grey and the amount in the
// primary colour with the dirham sign.
QWidget* reportCard(const QString& title, double amount, QWidget* parent = nullptr);

class SalesReports : public QWidget {
  Q_OBJECT
 public:
  explicit SalesReports(AppContext& context, QWidget* parent = nullptr);

  // What is shown, as read after the computations.
  struct Figures {
    double today = 0.0;
    double thisWeek = 0.0;
    double thisMonth = 0.0;
    double lastMonth = 0.0;
    ReportsDB::DailySales days;
    std::vector<double> thisMonthWeeks = std::vector<double>(4, 0.0);
    std::vector<double> lastMonthWeeks = std::vector<double>(4, 0.0);
  };
  const Figures& figures() const { return figures_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitCharts();

  Figures figures_;
  QFrame* lineBox_;
  QFrame* barBox_;
};
