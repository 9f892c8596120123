/*
 * Sends one chunk at a time. start() installs the link callbacks, each acknowledgement advances
 * the offset and calls next(), and finish() clears the callbacks and calls done once.
 */
#include "services/ble_chunk_writer.h"

#include <algorithm>

// MTU 0 gives 23 - 3 = 20, MTU 247 gives 244, and any MTU above 515 gives 512.
int BleChunkWriter::chunkSize(int mtu) { return std::clamp(mtu, kMinMtu, kMaxChunk + 3) - 3; }

BleChunkWriter::BleChunkWriter(BleWriteLink& link, QByteArray bytes, PrintCallback done, QObject* parent)
    : QObject(parent), link_(link), bytes_(std::move(bytes)), done_(std::move(done)) {}

int BleChunkWriter::chunkCount() const { return int((bytes_.size() + size_ - 1) / size_); }

void BleChunkWriter::start() {
  size_ = chunkSize(link_.mtu());
  link_.written = [this] {
    if (!inFlight_ || finished_) return;  // an acknowledgement nobody waits for
    inFlight_ = false;
    ++sent_;
    offset_ += size_;
    next();
  };
  link_.failed = [this](const QString& reason) {
    finish(PrintResult::failure(
        QStringLiteral("chunk %1 of %2 not written: %3").arg(sent_ + 1).arg(chunkCount()).arg(reason)));
  };
  next();
}

void BleChunkWriter::next() {
  if (finished_) return;
  // This is also hit at once for empty bytes, so done may run inside start().
  if (offset_ >= bytes_.size()) {
    finish(PrintResult::success());
    return;
  }
  inFlight_ = true;
  link_.write(bytes_.mid(offset_, size_));
}

void BleChunkWriter::finish(const PrintResult& result) {
  if (finished_) return;
  finished_ = true;
  inFlight_ = false;
  link_.written = nullptr;
  link_.failed = nullptr;
  PrintCallback done = std::move(done_);
  if (done) done(result);
}
