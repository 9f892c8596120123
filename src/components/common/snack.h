// Notification banners at the bottom of a window.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

// One banner: white text on a coloured rounded face, at most 30 % of its
// window's width, 20 logical pixels from the window's bottom and sides. It
// removes itself after its lifetime; a newer banner in the same window
// replaces it at once.
class SnackBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLifetimeMs = 1500;
  static constexpr qreal kMaxWidthFraction = 0.30;
  static constexpr int kOuterMargin = 20;

  SnackBanner(QWidget* window, const QString& message, const QColor& colour, const QIcon& icon);

  QString message() const;
  QColor colour() const { return colour_; }
  bool hasIcon() const { return hasIcon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QColor colour_;
  bool hasIcon_;
  QLabel* text_;
  QTimer life_;
};

// Shows `message` in a banner at the bottom of the window that holds
// `context` (the active window when context is null) and returns at once.
// Without a colour the banner has the accent colour; the icon (if any) is
// shown at the left. Returns the banner, which deletes itself.
QPointer<SnackBanner> snack(QWidget* context, const QString& message, std::optional<QColor> colour = std::nullopt,
                            const QIcon& icon = QIcon());
