// Quick-pick tiles show product pictures through the program's picture
// loader, fetched from a small HTTP server on 127.0.0.1.
#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "components/common/net_picture.h"
#include "screens/billing/products.h"
#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

// Answers GET requests: /apple.png with a picture, /big.png with more bytes
// than a picture may have, anything else with 404.
class PictureServer : public QObject {
 public:
  // A solid 64 by 64 PNG is encoded once into png_; each accepted socket is answered from
  // readyRead and deleted once it disconnects.
  PictureServer() {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QBuffer buf(&png_);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // No port is given, so the system picks a free one; url reads it back with serverPort.
    server_.listen(QHostAddress::LocalHost);
  }
  // The path is joined after the port of the running server.
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
  }
  // Counts complete request heads received, whatever their path.
  int requests = 0;

 private:
  // Bytes gather per socket until the blank line that ends the head arrives; the path is the
  // second space-separated word of the request line. The reply carries Content-Length and
  // Connection: close, and the socket is closed after writing.
  void answer(QTcpSocket* s) {
    QByteArray& in = pending_[s];
    in += s->readAll();
    if (!in.contains("\r\n\r\n")) return;
    ++requests;
    const QByteArray path = in.split(' ').value(1);
    pending_.remove(s);
    QByteArray body;
    QByteArray status = "200 OK";
    if (path == "/apple.png") {
      body = png_;
    } else if (path == "/big.png") {
      // The picture is followed by 11 MiB of zero bytes, so this body is far larger than the
      // picture alone.
      body = png_ + QByteArray(11 * 1024 * 1024, '\0');
    } else {
      status = "404 Not Found";
      body = "not here";
    }
    QByteArray head = "HTTP/1.1 " + status +
                      "\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    s->write(head + body);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray png_;
  // Partial request bytes per socket, kept until the head is complete and then removed.
  QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

class PicturesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Usage counts from 6 down to 2 put the tiles in the order they are added, so chip i is the i-th
  // tile below.
  void tilesShowServedMissingAndRefusedPictures() {
    PictureServer server;
    QVERIFY(server.url("x").contains(QStringLiteral("127.0.0.1")));
    Till t;
    auto tile = [&](const char* name, const QString& url, qint64 usage) {
      Product p = product(name, name, 2);
      p.imageUrl = url;
      p.usageCount = usage;
      t.add(p);
    };
    tile("served", server.url("apple.png"), 6);
    tile("missing", server.url("missing.png"), 5);
    // A file URL on the local disk; it must end Failed.
    tile("local file", QStringLiteral("file:///etc/hostname"), 4);
    tile("too large", server.url("big.png"), 3);
    tile("none", QString(), 2);
    Billing* b = t.open();
    const auto& chips = b->quickPick()->chips();
    QCOMPARE(chips.size(), std::size_t(5));
    auto state = [&](int i) { return chips[std::size_t(i)]->picture()->state(); };
    QTRY_COMPARE_WITH_TIMEOUT(state(0), NetPicture::State::Shown, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(1), NetPicture::State::Failed, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(2), NetPicture::State::Failed, 10000);
    // A longer timeout for the large body, which takes longer to arrive or be refused.
    QTRY_COMPARE_WITH_TIMEOUT(state(3), NetPicture::State::Failed, 20000);
    // A product without a picture URL is Empty at once, with no wait.
    QCOMPARE(state(4), NetPicture::State::Empty);
    // The local file was never asked for over the network.
    QVERIFY(server.requests <= 3);
    // The tile still works whatever its picture did.
    QTest::mouseClick(chips[2], Qt::LeftButton);
    // Clicking the file-URL tile, whose picture failed, still adds its product to the bill.
    QCOMPARE(b->lines().size(), std::size_t(1));
  }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
