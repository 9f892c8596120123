// An amount in UAE dirhams: the dirham sign (drawn as a vector glyph) followed
// by the amount's text.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <optional>

class Dirhams : public QWidget {
  Q_OBJECT
 public:
  // amount: the text shown after the sign (empty shows the sign alone).
  // colour: of both sign and text; without one the surrounding text colour is
  // used. textSize and symbolSize are in logical pixels.
  explicit Dirhams(const QString& amount, std::optional<QColor> colour = std::nullopt, qreal textSize = 14,
                   qreal symbolSize = 14, QWidget* parent = nullptr);

  QString amount() const { return amount_; }
  void setAmount(const QString& amount);
  std::optional<QColor> colour() const { return colour_; }
  // The colour the sign and the text are painted in.
  QColor effectiveColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The sign as a filled path whose cap height suits a font of `size` logical
  // pixels, with its baseline at y = 0 and its left edge at x = 0.
  static QPainterPath signPath(qreal size);
  // Width of the sign at that size.
  static qreal signWidth(qreal size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont textFont() const;

  QString amount_;
  std::optional<QColor> colour_;
  qreal textSize_;
  qreal symbolSize_;
};
