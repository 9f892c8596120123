// A small HTTP/1.1 server on 127.0.0.1 for tests that fetch pictures: each
// path answers with a fixed status, headers and body, and every request is
// counted. One request per connection; the server closes after answering.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

class HttpServer : public QObject {
 public:
  struct Answer {
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    bool sendLength = true;  // without it the body ends when the connection closes
  };

  HttpServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }

  bool listening() const { return server_.isListening(); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  void serve(const QString& path, Answer answer) { answers_[path] = std::move(answer); }
  int requests(const QString& path) const { return counts_.value(path); }

 private:
  void readRequest(QTcpSocket* s) {
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    if (!buf.contains("\r\n\r\n")) return;
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    pending_.remove(s);
    const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
    counts_[path] += 1;
    Answer a = answers_.value(path, Answer{404, "text/plain", "not found", true});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Not Found") + "\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    if (a.sendLength) head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    head += "Cache-Control: max-age=3600\r\nConnection: close\r\n\r\n";
    s->write(head);
    s->write(a.body);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QString, Answer> answers_;
  QHash<QString, int> counts_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace testsupport
