// Completions bound to a widget's lifetime: the callback runs on the event
// loop while its owner lives and is dropped once the owner is gone.
#include <QPointer>
#include <QtTest>

#include <memory>

#include "components/common/guarded.h"

class TestGuarded : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void runsWhileTheOwnerLives() {
    norv::Completion<int> c;
    QObject owner;
    int got = 0;
    onDone(c, &owner, [&] { got = c.wait(); });
    QCOMPARE(got, 0);
    c.complete(7);
    QCOMPARE(got, 7);
  }

  void droppedOnceTheOwnerIsGone() {
    norv::Completion<> c;
    auto owner = std::make_unique<QObject>();
    bool ran = false;
    onDone(c, owner.get(), [&] { ran = true; });
    owner.reset();
    c.complete();
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }

  void anAlreadyFinishedCompletionIsQueuedNotRunInline() {
    norv::Completion<> c;
    c.complete();
    auto owner = std::make_unique<QObject>();
    int runs = 0;
    onDone(c, owner.get(), [&] { ++runs; });
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);

    // Queued, then the owner goes before the loop runs: dropped.
    onDone(c, owner.get(), [&] { ++runs; });
    owner.reset();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
  }
};

QTEST_MAIN(TestGuarded)
#include "guarded_test.moc"
