// Sales figures computed from the stored bills and kept in the reports box.
//
// Four computations read every bill, sum the bills' totals (subtotal + tax -
// discount) over calendar windows of local time and store the results; seven
// getters read them back. Windows are strict on both sides: a bill stamped
// exactly at a window's start or end is outside it. A bill later than now
// still counts in windows without an upper end (today, this week, this month).
//
// A failing computation (an unreadable bill, a failing store) logs one line
// naming the operation, writes nothing and returns zeros.
#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "db/bill.h"
#include "store/norv.h"

class ReportsDB {
 public:
  // The bills are read through `bills` (whose index is shared with it).
  ReportsDB(std::shared_ptr<norv::Box> reports, BillDB bills);

  // Totals of one day each, keyed "yyyy-MM-dd" (the year as a plain number),
  // oldest day first.
  using DailySales = std::vector<std::pair<QString, double>>;

  struct CurrentMonthReport {
    double today = 0.0;      // after today 00:00
    double thisWeek = 0.0;   // after Monday 00:00 of this week
    double thisMonth = 0.0;  // after 00:00 on the 1st of this month
  };
  struct MonthlyWeeklySales {
    // Days 1-7, 8-14, 15-21 and 22 to the month's end.
    std::vector<double> thisMonth = std::vector<double>(4, 0.0);
    std::vector<double> lastMonth = std::vector<double>(4, 0.0);
  };

  // Getters: the stored figure, or zero / an empty map / four zeros when it
  // has not been computed yet. A value of another kind throws RecordError.
  double getTodaysSales() const;                        // "todaySales"
  double getThisWeekSales() const;                      // "thisWeekSales"
  double getThisMonthSales() const;                     // "thisMonthSales"
  double getLastMonthSales() const;                     // "lastMonthSales"
  DailySales getWeeklySalesData() const;                // "weeklySalesData"
  std::vector<double> getThisMonthWeeklySales() const;  // "thisMonthWeeklySales"
  std::vector<double> getLastMonthWeeklySales() const;  // "lastMonthWeeklySales"

  // Computations. Each bill counts with its total as BillModel::figures()
  // gives it; totals are summed exactly in decimal and then rounded once to a
  // double.

  // Writes "todaySales", "thisWeekSales", "thisMonthSales".
  CurrentMonthReport saveCurrentMonthReport();
  // The previous calendar month (December of last year in January). Writes
  // "lastMonthSales".
  double saveLastMonthSales();
  // Each of the last seven days, today last. Writes "weeklySalesData".
  DailySales saveLast7DaysSales();
  // The four week buckets of this month and of the previous month. Writes
  // "thisMonthWeeklySales" and "lastMonthWeeklySales".
  MonthlyWeeklySales saveMonthlyWeeklySales();

 private:
  std::shared_ptr<norv::Box> reports_;
  BillDB bills_;
};
