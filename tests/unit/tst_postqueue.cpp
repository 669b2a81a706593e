/*
 * Tests a deferred-call queue. PostDeferred queues a callable with a sender, a message number and
 * two integer parameters, and the event loop later runs the queued calls in posting order.
 * ProcessDeferredQueue runs one pass, DeferredQueueLength counts what is still waiting, and
 * ReleaseDeferredQueue runs everything at once. A pass does not run calls posted during that pass,
 * and exceptions thrown by calls are swallowed. A handler wrapped in Seams::Guard that pumps
 * events does not run calls, but a nested QEventLoop does. A call posted with an owner object is
 * dropped if the owner is destroyed first.
 */
#include "Exception.h"
#include "PostQueue.h"
#include "Seams.h"

#include <QCoreApplication>
#include <QtTest>

class TestPostQueue : public QObject {
    Q_OBJECT
private slots:
    void runsAfterHandlerInOrder()
    {
        QStringList log;
        // Captures log by reference and the letter by value, so each queued call appends its own
        // letter.
        auto rec = [&log](const QString& s) { return [&log, s](QObject*, int, qintptr, qintptr) { log << s; }; };
        PostDeferred(nullptr, 0, 0, 0, rec("A"));
        PostDeferred(nullptr, 0, 0, 0, rec("B"));
        PostDeferred(nullptr, 0, 0, 0, rec("C"));
        // Appended before control returns to the event loop, so it must come first; QTRY_COMPARE
        // then spins the loop until the three calls have run.
        log << "handler done";
        QTRY_COMPARE(log, (QStringList{"handler done", "A", "B", "C"}));
    }

    void parametersPassThrough()
    {
        QObject sender;
        QObject* gotSender = nullptr;
        int gotMsg = 0;
        qintptr gotW = 0, gotL = 0;
        // The negative lParam checks that the sign of a qintptr survives the queue.
        PostDeferred(&sender, 7, 11, -13, [&](QObject* s, int m, qintptr w, qintptr l) {
            gotSender = s;
            gotMsg = m;
            gotW = w;
            gotL = l;
        });
        // Waiting on one field is enough: all four are set by the same call, so the plain
        // comparisons after it hold once this one does.
        QTRY_COMPARE(gotMsg, 7);
        QCOMPARE(gotSender, &sender);
        QCOMPARE(gotW, qintptr(11));
        QCOMPARE(gotL, qintptr(-13));
    }

    void errorsAreSwallowed()
    {
        QStringList log;
        // One project Exception and one standard exception: the third call still runs, so a throw
        // neither stops the pass nor reaches the test.
        PostDeferred(nullptr, 0, 0, 0, [](QObject*, int, qintptr, qintptr) { throw Exception(QStringLiteral("x")); });
        PostDeferred(nullptr, 0, 0, 0, [](QObject*, int, qintptr, qintptr) { throw std::runtime_error("y"); });
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "after"; });
        QTRY_COMPARE(log, QStringList{"after"});
    }

    void postsFromACallRunNextTurn()
    {
        QStringList log;
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) {
            log << "first";
            PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "nested"; });
            log << "first end";
        });
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "second"; });
        // One pass runs what was queued before it, not what the pass itself posts.
        ProcessDeferredQueue();
        QCOMPARE(log, (QStringList{"first", "first end", "second"}));
        // The nested call posted by "first" stays queued after the pass and runs on a later turn.
        QCOMPARE(DeferredQueueLength(), 1);
        QTRY_COMPARE(log, (QStringList{"first", "first end", "second", "nested"}));
    }

    // A handler that posts a call and then lets the UI repaint must finish before the call runs:
    // the call may close the very page whose handler is still running.
    void handlerPumpDoesNotRunCalls()
    {
        QStringList log;
        // The single-shot timer makes the lambda run from the event loop, like a UI handler, and
        // Seams::Guard marks it as one. Neither pump inside it may run the call, so "handler done"
        // is logged first.
        QTimer::singleShot(0, [&] {
            Seams::Guard([&] {
                PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "call"; });
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents();
                log << "handler done";
            });
        });
        QTRY_COMPARE(log, (QStringList{"handler done", "call"}));
    }

    void callPumpDoesNotRunItsOwnPosts()
    {
        QStringList log;
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) {
            PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "nested"; });
            // A call that pumps events must not run the call it just posted: "call done" comes
            // before "nested".
            QCoreApplication::processEvents();
            log << "call done";
        });
        QTRY_COMPARE(log, (QStringList{"call done", "nested"}));
    }

    // A modal dialog shown by a handler runs an event loop of its own; calls posted there run in it.
    void modalLoopInsideHandlerRunsCalls()
    {
        QStringList log;
        QTimer::singleShot(0, [&] {
            Seams::Guard([&] {
                QEventLoop modal;
                PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) {
                    log << "call";
                    modal.quit();
                });
                // Ends the modal loop after 5 seconds if the call never runs, so the test fails
                // instead of hanging.
                QTimer::singleShot(5000, &modal, &QEventLoop::quit);
                modal.exec();
                log << "handler done";
            });
        });
        QTRY_COMPARE(log, (QStringList{"call", "handler done"}));
    }

    void postFromAnotherThreadWakesTheLoop()
    {
        bool ran = false;
        // The post happens on a worker thread; after join and delete, only the main thread's event
        // loop can run the call.
        QThread* t = QThread::create(
            [&] { PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { ran = true; }); });
        t->start();
        t->wait();
        delete t;
        QTRY_VERIFY(ran);
    }

    void callsOfDestroyedObjectsDoNotRun()
    {
        bool ran = false;
        auto* target = new QObject;
        // The trailing argument is the owner; deleting it before any turn runs means the call must
        // be skipped.
        PostDeferred(
            nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { ran = true; }, target);
        delete target;
        bool later = false;
        // A call posted after the owned one shows that the queue has run past it, so checking ran
        // afterwards is meaningful.
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!ran);
    }

    void releaseRunsWhatIsQueued()
    {
        QStringList log;
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "1"; });
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { throw Exception(QStringLiteral("e")); });
        PostDeferred(nullptr, 0, 0, 0, [&](QObject*, int, qintptr, qintptr) { log << "2"; });
        // Runs synchronously: "1" and "2" are logged, the throw between them is swallowed, and the
        // queue is left empty.
        ReleaseDeferredQueue();
        QCOMPARE(log, (QStringList{"1", "2"}));
        QCOMPARE(DeferredQueueLength(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPostQueue)
#include "tst_postqueue.moc"
