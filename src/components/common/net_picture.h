// A product picture from a web address, through the application's picture
// loader: a spinner while it loads, the placeholder picture when there is no
// address, a grey picture icon when it cannot be had (bad address, not
// found, too large, not a picture). Scaled to cover the widget, cropped to
// its shape, with rounded corners when asked.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class PictureLoader;
class Spinner;

class NetPicture : public QWidget {
  Q_OBJECT
 public:
  enum class State { Empty, Loading, Shown, Failed };

  NetPicture(PictureLoader& loader, const QString& url, QSize size, int radius = 0, QWidget* parent = nullptr);

  State state() const { return state_; }
  QString error() const { return error_; }
  QSize sizeHint() const override { return size_; }

 Q_SIGNALS:
  void settled(NetPicture::State state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize size_;
  int radius_;
  State state_ = State::Empty;
  QString error_;
  QImage image_;
  Spinner* spinner_ = nullptr;
};

// Paints a picture's face for list delegates that draw cards themselves:
// the image cropped to cover `rect`, or the placeholder (empty address) or
// the grey icon (failure) when image is null.
void paintPictureFace(class QPainter& painter, const QRectF& rect, const QImage& image, bool failed, int radius = 0);
