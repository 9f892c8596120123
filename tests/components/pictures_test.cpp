// The picture loader and NetPicture against a local HTTP server: a served
// picture is decoded and scaled, a missing one, a file address, a page that
// is not a picture and an over-size picture end in the grey icon with a
// reason, a picture is fetched once, and nothing is delivered to a widget
// that has gone.
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "components/common/net_picture.h"
#include "services/pictures.h"
#include "support/http_server.h"

namespace {

// Encodes a solid w×h image as PNG bytes in memory, so the server hands out a real, decodable
// picture. The scaling test reads the fill colour back at the centre pixel.
QByteArray pngBytes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(200, 30, 40));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

// Holds one loader answer. done turns true only inside the callback, so a failed fetch (null
// image, reason in error) can be told apart from no answer at all.
struct Result {
  bool done = false;
  QImage image;
  QString error;
};

}  // namespace

class PicturesTest : public QObject {
  Q_OBJECT

 private:
  // Lives for the whole test object, so routes set in initTestCase serve every slot, and its
  // per-path request counts keep growing across slots and rows.
  testsupport::HttpServer server_;
  QTemporaryDir cache_;

  // Loads with an owner that stays alive until the wait ends, so the guarded callback may run. The
  // event loop is spun for up to 15 seconds; a timeout only warns and leaves done false for the
  // caller's QVERIFY to catch.
  Result fetch(PictureLoader& loader, const QString& url, QSize fit) {
    Result r;
    QObject owner;
    loader.load(url, fit, &owner, [&r](const QImage& image, const QString& error) {
      r.done = true;
      r.image = image;
      r.error = error;
    });
    if (!QTest::qWaitFor([&] { return r.done; }, 15000)) qWarning() << "no answer for" << url;
    return r;
  }

 private Q_SLOTS:
  // Routes are registered once for the whole run; a failed QVERIFY here ends the run before any
  // test slot if the server is not listening.
  void initTestCase() {
    QVERIFY(server_.listening());
    server_.serve(QStringLiteral("/apple.png"), {200, "image/png", pngBytes(400, 200), true});
    server_.serve(QStringLiteral("/page.html"), {200, "text/html", "<html>not a picture</html>", true});
    // Over 10 MB: once announced by its length, once only by what arrives.
    const QByteArray big(PictureLoader::kMaxBytes + 1024, 'x');
    // Both big routes serve the same body, one kilobyte past PictureLoader::kMaxBytes, and differ
    // only in the last flag, so the same reason has to come from the announced length in one case
    // and from counting received bytes in the other.
    server_.serve(QStringLiteral("/big-announced"), {200, "image/png", big, true});
    server_.serve(QStringLiteral("/big-streamed"), {200, "image/png", big, false});
  }

  void servedPictureIsScaledToFitAndFetchedOnce() {
    PictureLoader loader(cache_.path());
    const QString url = server_.url(QStringLiteral("/apple.png"));
    Result r = fetch(loader, url, QSize(100, 100));
    QVERIFY(r.done);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // 400×200 fitted into 100×100 keeps its 2:1 shape: the scale is min(100/400, 100/200) = 0.25,
    // giving 100×50.
    QCOMPARE(r.image.size(), QSize(100, 50));
    QCOMPARE(r.image.pixelColor(50, 25), QColor(200, 30, 40));

    Result again = fetch(loader, url, QSize(100, 100));
    QCOMPARE(again.image.size(), QSize(100, 50));
    QCOMPARE(server_.requests(QStringLiteral("/apple.png")), 1);
  }

  void unavailablePicturesGiveAReason_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("requests");
    QTest::newRow("not found") << server_.url(QStringLiteral("/missing.png")) << QString() << 1;
    QTest::newRow("file address") << QStringLiteral("file:///etc/passwd")
                                  << QStringLiteral("Only http and https addresses are loaded") << 0;
    QTest::newRow("no host") << QStringLiteral("http:///apple.png") << QStringLiteral("Not a web address") << 0;
    QTest::newRow("not a picture") << server_.url(QStringLiteral("/page.html")) << QStringLiteral("Not a picture") << 1;
    QTest::newRow("over 10 MB, announced")
        << server_.url(QStringLiteral("/big-announced")) << QStringLiteral("The picture is larger than 10 MB") << 1;
    QTest::newRow("over 10 MB, streamed")
        << server_.url(QStringLiteral("/big-streamed")) << QStringLiteral("The picture is larger than 10 MB") << 1;
  }

  void unavailablePicturesGiveAReason() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    QFETCH(int, requests);
    PictureLoader loader({});
    // The server's counts only grow, so the row compares the count after the fetch with the one
    // before it.
    const QString path = QUrl(url).path();
    const int before = server_.requests(path);
    Result r = fetch(loader, url, QSize(64, 64));
    QVERIFY(r.done);
    QVERIFY(r.image.isNull());
    QVERIFY(!r.error.isEmpty());
    if (!reason.isEmpty()) QVERIFY2(r.error.startsWith(reason), qPrintable(r.error));
    if (url.startsWith(QLatin1String("http://127"))) QCOMPARE(server_.requests(path) - before, requests);
  }

  void netPictureShowsStates() {
    PictureLoader loader({});
    NetPicture empty(loader, QString(), QSize(80, 80));
    QCOMPARE(empty.state(), NetPicture::State::Empty);

    NetPicture shown(loader, server_.url(QStringLiteral("/apple.png")), QSize(80, 80), 8);
    QCOMPARE(shown.state(), NetPicture::State::Loading);
    QTRY_COMPARE(shown.state(), NetPicture::State::Shown);

    NetPicture failed(loader, server_.url(QStringLiteral("/nothing-here.png")), QSize(80, 80));
    QTRY_COMPARE(failed.state(), NetPicture::State::Failed);
    QVERIFY(!failed.error().isEmpty());

    // The grey icon is drawn, not left blank.
    failed.resize(80, 80);
    // Any pixel that differs from the top-left one means something was painted over the
    // background; a blank widget would fail.
    const QImage face = failed.grab().toImage();
    bool drawn = false;
    for (int y = 0; y < face.height() && !drawn; ++y)
      for (int x = 0; x < face.width() && !drawn; ++x) drawn = face.pixelColor(x, y) != face.pixelColor(0, 0);
    QVERIFY(drawn);
  }

  void noAnswerAfterTheOwnerIsGone() {
    PictureLoader loader({});
    bool called = false;
    auto owner = std::make_unique<QObject>();
    loader.load(server_.url(QStringLiteral("/apple.png")), QSize(60, 60), owner.get(),
                [&called](const QImage&, const QString&) { called = true; });
    // The owner goes before the event loop has run. The second fetch of the same address waits
    // until the loader has answered, and qWait gives any queued delivery to the dead owner one
    // more chance to show up.
    owner.reset();
    // A second owner for the same address shows the fetch did finish.
    Result r = fetch(loader, server_.url(QStringLiteral("/apple.png")), QSize(60, 60));
    QVERIFY(!r.image.isNull());
    QTest::qWait(50);
    QVERIFY(!called);
  }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
