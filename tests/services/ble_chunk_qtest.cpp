// Receipt bytes to a Bluetooth LE printer go in chunks that fit the link,
// in order, each acknowledged before the next: checked against a fake device
// of ours (no adapter is needed).
#include <QTimer>
#include <QtTest>

#include "services/ble_chunk_writer.h"

namespace {

// A printer that takes one write at a time and acknowledges it from the
// event loop; it can refuse the nth write.
class FakeDevice : public BleWriteLink {
 public:
  // The writer under test reads this mtu through mtu(). The fake never enforces it, so chunk sizes
  // are checked by the test, not by the device.
  explicit FakeDevice(int mtu) : mtu_(mtu) {}
  int mtu() const override { return mtu_; }
  void write(const QByteArray& chunk) override {
    // Counts writes issued while an earlier one is still unacknowledged. The ordering test expects
    // zero, which shows the writer waits for each acknowledgement before sending the next chunk.
    if (busy) ++overlapping;  // a write before the last was acknowledged
    busy = true;
    chunks << chunk;
    // n is the 1-based position of this write, captured so the delayed acknowledgement knows
    // whether it is the one to refuse. failAt 0 never matches, so by default every write succeeds.
    const int n = chunks.size();
    // The acknowledgement comes from a timer rather than inline, so the writer receives it from
    // the event loop. context_ ties the timer to the device, so a pending acknowledgement is
    // dropped if the device goes away first.
    QTimer::singleShot(1, &context_, [this, n] {
      busy = false;
      if (n == failAt) {
        // Either callback may be unset, so each is checked before it is called.
        if (failed) failed(QStringLiteral("device busy"));
      } else if (written) {
        written();
      }
    });
  }
  QList<QByteArray> chunks;
  int failAt = 0;
  bool busy = false;
  int overlapping = 0;

 private:
  int mtu_;
  QObject context_;
};

QByteArray receipt(int size) {
  QByteArray b(size, '\0');
  // A varying, repeatable byte pattern, so a chunk that is reordered, duplicated or dropped
  // changes the joined bytes and fails the comparison.
  for (int i = 0; i < size; ++i) b[i] = char(i * 7 + 3);
  return b;
}

}  // namespace

class TestBleChunks : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void chunkSizeFollowsTheLink_data() {
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("size");
    // The expected size is three less than the MTU (23 gives 20, 185 gives 182), capped at 512. A
    // negative MTU gets the same 20 as the minimum.
    QTest::newRow("unknown") << -1 << 20;
    QTest::newRow("minimum") << 23 << 20;
    QTest::newRow("common phone") << 185 << 182;
    QTest::newRow("largest") << 515 << 512;
    QTest::newRow("above the largest value") << 1024 << 512;
  }
  void chunkSizeFollowsTheLink() {
    QFETCH(int, mtu);
    QTEST(BleChunkWriter::chunkSize(mtu), "size");
  }

  void aReceiptGoesInOrderOneAcknowledgedChunkAtATime_data() {
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("chunks");
    // 1000 bytes in 20-byte chunks make 50. 546 bytes in 182-byte chunks make exactly 3, with no
    // empty tail. 10 bytes make one short chunk. 2100 bytes at the 512 cap make 4 full chunks plus
    // one of 52, so 5.
    QTest::newRow("small link") << 23 << 1000 << 50;
    QTest::newRow("exact multiple") << 185 << 182 * 3 << 3;
    QTest::newRow("one short chunk") << 247 << 10 << 1;
    QTest::newRow("large link") << 517 << 2100 << 5;
  }
  void aReceiptGoesInOrderOneAcknowledgedChunkAtATime() {
    QFETCH(int, mtu);
    QFETCH(int, bytes);
    QFETCH(int, chunks);
    FakeDevice device(mtu);
    const QByteArray data = receipt(bytes);
    std::optional<PrintResult> result;
    int calls = 0;
    BleChunkWriter writer(device, data, [&](const PrintResult& r) {
      result = r;
      ++calls;
    });
    writer.start();
    // Spins the event loop until the fake's timers have acknowledged every chunk and the writer
    // has reported.
    QTRY_VERIFY(result.has_value());
    QVERIFY2(result->ok, qPrintable(result->error));
    QCOMPARE(device.chunks.size(), chunks);
    QCOMPARE(device.overlapping, 0);
    QByteArray joined;
    for (const QByteArray& c : device.chunks) {
      // Every chunk must fit the size computed for this link; the last one may be shorter.
      QVERIFY(c.size() <= BleChunkWriter::chunkSize(mtu));
      joined += c;
    }
    QCOMPARE(joined, data);
    QCOMPARE(writer.chunksSent(), chunks);
    // The extra wait lets any late acknowledgement or repeated report arrive, so calls == 1 shows
    // the outcome is reported exactly once.
    QTest::qWait(20);
    QCOMPARE(calls, 1);
  }

  void aRefusedChunkStopsTheWriteWithTheReason() {
    FakeDevice device(23);
    // At MTU 23 the chunk size is 20, so 100 bytes make 5 chunks. Refusing the third gives the "3
    // of 5" in the expected message.
    device.failAt = 3;
    std::optional<PrintResult> result;
    int calls = 0;
    BleChunkWriter writer(device, receipt(100), [&](const PrintResult& r) {
      result = r;
      ++calls;
    });
    writer.start();
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok);
    QCOMPARE(result->error, QStringLiteral("chunk 3 of 5 not written: device busy"));
    QTest::qWait(20);
    QCOMPARE(device.chunks.size(), 3);  // nothing after the refused chunk
    QCOMPARE(calls, 1);
  }

  void emptyBytesFinishAtOnceWithoutWriting() {
    FakeDevice device(185);
    std::optional<PrintResult> result;
    BleChunkWriter writer(device, QByteArray(), [&](const PrintResult& r) { result = r; });
    writer.start();
    // Checked without waiting: with nothing to write, the result is already there when start()
    // returns.
    QVERIFY(result.has_value());
    QVERIFY(result->ok);
    QCOMPARE(device.chunks.size(), 0);
  }
};

QTEST_MAIN(TestBleChunks)
#include "ble_chunk_qtest.moc"
