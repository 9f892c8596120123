/*
 * Shows a picture fetched by PictureLoader: the constructor picks Empty for a blank address, else
 * Loading, and the loader's callback swaps the spinner for the image or the error and emits
 * settled. paintPictureFace does all drawing and is shared with delegates; while Loading the
 * widget paints nothing, leaving only the spinner.
 */
#include "components/common/net_picture.h"

#include <QPainter>
#include <QPainterPath>

#include "components/common/assets.h"
#include "components/widgets/icons.h"
#include "components/widgets/spinner.h"
#include "services/pictures.h"

NetPicture::NetPicture(PictureLoader& loader, const QString& url, QSize size, int radius, QWidget* parent)
    : QWidget(parent), size_(size), radius_(radius) {
  setObjectName(QStringLiteral("netPicture"));
  setMinimumSize(size);
  // A blank or whitespace-only address never reaches the loader and is painted as the placeholder.
  if (url.trimmed().isEmpty()) {
    state_ = State::Empty;
    return;
  }
  state_ = State::Loading;
  // The spinner is half the smaller side, at most 24: a 40×60 picture gives 20.
  spinner_ = new Spinner(qMin(24, qMin(size.width(), size.height()) / 2), this);
  // The request is in device pixels: 100×100 at ratio 2 asks for 200×200, so the image stays
  // sharp.
  const qreal dpr = devicePixelRatioF();
  loader.load(url, QSize(int(size.width() * dpr), int(size.height() * dpr)), this,
              [this](const QImage& image, const QString& error) {
                delete spinner_;
                spinner_ = nullptr;
                image_ = image;
                error_ = error;
                // A null image counts as failure whatever the error text holds.
                state_ = image.isNull() ? State::Failed : State::Shown;
                update();
                Q_EMIT settled(state_);
              });
}

void NetPicture::resizeEvent(QResizeEvent*) {
  if (spinner_) spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void NetPicture::paintEvent(QPaintEvent*) {
  if (state_ == State::Loading) return;
  QPainter p(this);
  paintPictureFace(p, rect(), image_, state_ == State::Failed, radius_);
}

void paintPictureFace(QPainter& p, const QRectF& rect, const QImage& image, bool failed, int radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    p.setClipPath(clip);
  }
  auto cover = [&](const QImage& img) {
    // Fills the rect keeping the aspect ratio: a 200×100 image in 50×50 becomes 100×50, centred,
    // so 25 pixels spill past each side.
    const QSizeF s = QSizeF(img.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center().x() - s.width() / 2, rect.center().y() - s.height() / 2, s.width(), s.height());
    p.drawImage(target, img);
  };
  if (!image.isNull()) {
    cover(image);
  } else if (failed) {
    p.fillRect(rect, QColor(238, 238, 238));
    // The failure icon is 45 % of the smaller side.
    const qreal side = qMin(rect.width(), rect.height()) * 0.45;
    paintIcon(p, Icon::Image, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side),
              QColor(158, 158, 158));
  } else {
    loadAssets();
    // Read from the resources once, on first use, after loadAssets.
    static const QImage placeholder(QStringLiteral(":/assets/images/placeholder.jpg"));
    cover(placeholder);
  }
  // save and restore keep the clip and render hints from leaking into the caller's painter.
  p.restore();
}
