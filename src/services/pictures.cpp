/*
 * Loads pictures from http and https addresses and hands them to callers as decoded images, scaled
 * down to each caller's size. A load is refused, answered from the in-memory cache, or queued
 * under its address; only the first waiter for an address starts a network request, and every
 * waiter queued under that address gets the result. When the reply finishes, the bytes are decoded
 * on a pool thread, once per waiter, and posted back to this object's thread. The results are
 * stored in decoded_ and then passed to the callbacks.
 */
#include "services/pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>

PictureLoader::PictureLoader(const QString& cacheFolder, QObject* parent)
    : QObject(parent), net_(new QNetworkAccessManager(this)) {
  decoded_.setMaxCost(64 * 1024);  // 64 MiB of decoded pictures
  if (!cacheFolder.isEmpty()) {
    // The cache is parented to net_ so it is destroyed together with the network manager.
    auto* cache = new QNetworkDiskCache(net_);
    cache->setCacheDirectory(cacheFolder);
    // Fetched pictures may take up to 200 MiB on disk.
    cache->setMaximumCacheSize(200LL * 1024 * 1024);
    net_->setCache(cache);
  }
  // Redirects are followed, except one that goes from https to plain http.
  net_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // A transfer that receives no data for 30 seconds is aborted and finishes with an error.
  net_->setTransferTimeout(30000);
}

PictureLoader::~PictureLoader() = default;

QString PictureLoader::refusal(const QString& url) {
  // The address is parsed strictly before the empty check, but an empty address still gets the
  // empty-address reason first.
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  if (url.trimmed().isEmpty()) return QStringLiteral("No picture address");
  if (!u.isValid()) return QStringLiteral("Not a web address");
  const QString scheme = u.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return QStringLiteral("Only http and https addresses are loaded");
  // An address such as "http:foo" has an http scheme but no host, so it is refused here.
  if (u.host().isEmpty()) return QStringLiteral("Not a web address");
  return {};
}

QString PictureLoader::cacheKey(const QString& url, QSize fit) {
  // The size comes first, so a fit of 400 by 300 gives "400x300 " followed by the address. The
  // same address at another size gets its own entry.
  return QStringLiteral("%1x%2 %3").arg(fit.width()).arg(fit.height()).arg(url);
}

void PictureLoader::load(const QString& rawUrl, QSize fit, QObject* owner, Callback done) {
  const QString url = rawUrl.trimmed();
  QPointer<QObject> guard(owner);
  // All results go through this lambda. It posts the callback through the event loop, so `done`
  // never runs inside load(), and it skips the callback once `owner` is gone.
  auto later = [this, guard, done](QImage image, QString error) {
    QMetaObject::invokeMethod(
        this,
        [guard, done, image = std::move(image), error = std::move(error)] {
          if (guard && done) done(image, error);
        },
        Qt::QueuedConnection);
  };
  if (const QString why = refusal(url); !why.isEmpty()) return later({}, why);
  // A hit in memory is still delivered later, through the same queued path.
  if (const QImage* hit = decoded_.object(cacheKey(url, fit))) return later(*hit, {});

  // Waiters are grouped by address only, not by size. One download serves every size, and each
  // waiter is decoded at its own fit in deliver().
  auto& list = waiting_[url];
  list.push_back(Waiter{guard, fit, std::move(done)});
  if (list.size() > 1) return;  // the fetch already running serves this one too

  QNetworkRequest request{QUrl(url)};
  // PreferCache uses a copy from the disk cache when there is one, even a stale one, which lets
  // pictures load without a network.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  QNetworkReply* reply = net_->get(request);
  reply->setProperty("pictureUrl", url);
  // The size is checked both from the Content-Length header and from the bytes received so far.
  // Abort makes the reply finish with an error, and the tooLarge property lets finished() report
  // the size as the reason.
  auto tooLarge = [reply](qint64 size) {
    if (size > kMaxBytes) {
      reply->setProperty("tooLarge", true);
      reply->abort();
    }
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) tooLarge(length.toLongLong());
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [tooLarge](qint64 received, qint64) { tooLarge(received); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void PictureLoader::finished(QNetworkReply* reply) {
  // deleteLater keeps the reply valid for the rest of this method.
  reply->deleteLater();
  const QString url = reply->property("pictureUrl").toString();
  QString error;
  QByteArray bytes;
  if (reply->property("tooLarge").toBool()) {
    error = QStringLiteral("The picture is larger than 10 MB");
  } else if (reply->error() != QNetworkReply::NoError) {
    error = reply->errorString();
  } else {
    bytes = reply->readAll();
    // The whole body is checked against the bound as well.
    if (bytes.size() > kMaxBytes) {
      bytes.clear();
      error = QStringLiteral("The picture is larger than 10 MB");
    }
  }
  deliver(url, bytes, error);
}

void PictureLoader::deliver(const QString& url, const QByteArray& bytes, const QString& error) {
  // The list is moved out and the key removed before any callback runs. A load() for the same
  // address made from a callback therefore starts a new fetch instead of joining this finished
  // one.
  std::vector<Waiter> waiters = std::move(waiting_[url]);
  waiting_.remove(url);
  if (!error.isEmpty()) {
    for (const Waiter& w : waiters)
      if (w.owner && w.done) w.done({}, error);
    return;
  }
  // Decoding a large picture takes long: it is done on a pool thread, one
  // decode per size asked for, and handed back through the event loop.
  QPointer<PictureLoader> self(this);
  for (Waiter& w : waiters) {
    // Each waiter gets its own task with its own copy of the bytes.
    QThreadPool::globalInstance()->start([self, url, bytes, w = std::move(w)]() mutable {
      QBuffer buffer;
      buffer.setData(bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      reader.setAutoTransform(true);
      QImage image;
      QString why;
      // The reader's size comes from the picture's header, before any decoding.
      const QSize size = reader.size();
      // Pictures are only scaled down and keep their aspect ratio. A 4000 by 3000 picture with a
      // fit of 400 by 400 is read at 400 by 300; a picture already inside the fit is read at its
      // own size.
      if (size.isValid() && w.fit.isValid() && !w.fit.isEmpty() &&
          (size.width() > w.fit.width() || size.height() > w.fit.height())) {
        reader.setScaledSize(size.scaled(w.fit, Qt::KeepAspectRatio));
      }
      if (!reader.read(&image)) why = QStringLiteral("Not a picture: ") + reader.errorString();
      // Nothing is posted once the loader has been destroyed.
      if (!self) return;
      QMetaObject::invokeMethod(
          self.data(),
          [self, url, image, why, w = std::move(w)] {
            // The loader may have been destroyed while the posted call was waiting.
            if (!self) return;
            if (!image.isNull()) {
              // The cost is the size in KiB, at least 1. A 400 by 300 image of 4 bytes per pixel
              // has 480000 bytes and costs 468.
              self->decoded_.insert(cacheKey(url, w.fit), new QImage(image),
                                    qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            }
            if (w.owner && w.done) w.done(image, why);
          },
          Qt::QueuedConnection);
    });
  }
}
