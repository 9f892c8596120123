// Product pictures from the web addresses typed into the product form, with a
// disk cache, so a picture is fetched once and the till works offline after.
//
// Only http and https addresses are fetched (never a file or other local
// address); a picture above kMaxBytes is refused. Pictures are decoded off
// the user-interface thread and scaled to the size the caller shows them at;
// decoded pictures are kept in memory up to a bound.
//
// Lives on the user-interface thread; callbacks run there.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

class PictureLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

  // cacheFolder: where fetched pictures are kept on disk (none when empty).
  explicit PictureLoader(const QString& cacheFolder, QObject* parent = nullptr);
  ~PictureLoader() override;

  // The picture, or a null image and the reason it could not be had.
  using Callback = std::function<void(const QImage& image, const QString& error)>;

  // Loads the picture at url, scaled down to fit `fit` (device pixels,
  // aspect kept; not scaled when empty). `done` runs later on this thread,
  // never inside this call, and only while `owner` lives.
  void load(const QString& url, QSize fit, QObject* owner, Callback done);

  // Why an address is not fetched at all, or empty when it may be.
  static QString refusal(const QString& url);

 private:
  struct Waiter {
    QPointer<QObject> owner;
    QSize fit;
    Callback done;
  };
  void finished(QNetworkReply* reply);
  void deliver(const QString& url, const QByteArray& bytes, const QString& error);
  static QString cacheKey(const QString& url, QSize fit);

  QNetworkAccessManager* net_;
  QHash<QString, std::vector<Waiter>> waiting_;  // by address, while its fetch runs
  QCache<QString, QImage> decoded_;              // by address and size; cost in KiB
};
