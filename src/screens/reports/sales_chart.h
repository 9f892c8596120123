// What both report charts share, drawn with QPainter: a value axis from 0 on
// the left (labels in a strip at least 40 wide, a light horizontal grid line
// on every tick), labels in a strip 22 high under the plot, and the values
// growing up from 0 over 150 ms when the chart is first shown. Subclasses
// draw their series and say where their bottom labels go.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "utils/chart_axes.h"

class QPainter;
class QVariantAnimation;

namespace salescharts {
// The chart colours: Material blue accent and green 700.
QColor blueAccent();
QColor green700();
}  // namespace salescharts

class SalesChart : public QWidget {
  Q_OBJECT
 public:
  // A label as drawn: its text and the rectangle it is drawn in.
  struct Label {
    QString text;
    QRectF rect;
  };

  const salescharts::ValueAxis& yAxis() const { return axis_; }
  // The plot, inside the label strips, for the widget's present size.
  QRectF plotArea() const;
  // The widget y of `value` on the y axis.
  double yPosition(double value) const;
  // The y labels bottom to top, each centred on its tick; on a chart too
  // short for all of them, those of every n-th tick from 0.
  QList<Label> yLabels() const;
  // The labels under the plot, left to right.
  virtual QList<Label> xLabels() const = 0;
  // How far the values have grown, 0 to 1; 1 once the first showing's
  // animation has run (and on a chart never shown).
  double progress() const { return progress_; }

 protected:
  SalesChart(salescharts::ValueAxis axis, QColor gridColour, int rightMargin, QWidget* parent);

  QFont labelFont() const;
  // Vertical grid lines, at these widget x positions (none by default).
  virtual QList<double> verticalGrid() const { return {}; }
  // The series, over the grid; `progress` scales the values.
  virtual void paintSeries(QPainter& painter) const = 0;

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  double labelStripWidth() const;

  salescharts::ValueAxis axis_;
  QColor gridColour_;
  int rightMargin_;
  double progress_ = 1.0;
  QVariantAnimation* growth_ = nullptr;
};
