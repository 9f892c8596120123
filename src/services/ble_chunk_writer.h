// Receipt bytes over a Bluetooth LE link go in chunks: a link carries at
// most one ATT payload per write (the negotiated MTU less 3 bytes of header,
// never above 512 bytes), so a receipt goes in chunks of that size, in order,
// each one acknowledged before the next is sent. Qt Core only: the writer
// knows nothing of the Bluetooth stack behind its link.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

#include "services/printer_device.h"

// Where a chunked write goes: a writable characteristic of a connected
// device. The program's link is a QLowEnergyService characteristic; tests
// put a fake device of their own behind it.
class BleWriteLink {
 public:
  virtual ~BleWriteLink() = default;
  // The negotiated ATT MTU, or a value below 23 when it is not known.
  virtual int mtu() const = 0;
  // Starts one write. The link then calls exactly one of the callbacks the
  // writer set: written() once the device has taken the chunk (for a write
  // without response, once it has left), or failed(reason).
  virtual void write(const QByteArray& chunk) = 0;

  std::function<void()> written;
  std::function<void(const QString&)> failed;
};

// Sends bytes over a link in chunks, in order, one at a time; reports the
// outcome once. A failure stops the write and names the chunk and reason.
class BleChunkWriter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxChunk = 512;  // the largest attribute value
  static constexpr int kMinMtu = 23;     // the smallest MTU of the standard

  // The payload of one write over a link with this MTU.
  static int chunkSize(int mtu);

  // The link must outlive the writer.
  BleChunkWriter(BleWriteLink& link, QByteArray bytes, PrintCallback done, QObject* parent = nullptr);
  void start();
  int chunksSent() const { return sent_; }
  int chunkCount() const;

 private:
  void next();
  void finish(const PrintResult& result);

  BleWriteLink& link_;
  QByteArray bytes_;
  PrintCallback done_;
  int size_ = 20;
  qsizetype offset_ = 0;
  int sent_ = 0;
  bool inFlight_ = false;
  bool finished_ = false;
};
