/*
 * Opens a query while the window stays responsive: a cancel button covers the triggering button,
 * and an elapsed-time note sits over another widget. When the configuration turns this off or the
 * button has no parent, the query opens directly. Otherwise enabled push buttons are disabled, the
 * cancel and note widgets are created, and a timer refreshes the note. A local Restore object
 * undoes all of this when the function returns or throws. QueryRowsText dumps an open query's rows
 * as tab-separated text.
 */
#include "UQueryProgress.h"

#include "Config.h"
#include "DBGateway.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

bool OpenWithProgress(TQuery* query, QWidget* button, QWidget* noteOver)
{
    if (!Config().ResponsiveQueries || !button || !button->parentWidget()) {
        OpenQuery(query);
        return true;
    }
    // The user can stop it: configured so, it runs as long as it takes.
    query->CommandTimeout = Config().QueryTimeoutSeconds == 0 ? 0 : CommandTimeoutSeconds();
    QWidget* window = button->window();
    // QPointer lets a button destroyed during the run be skipped on restore; only buttons that
    // were enabled are re-enabled.
    QList<QPointer<QWidget>> held;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isEnabled() && qobject_cast<QPushButton*>(w)) {
            w->setEnabled(false);
            held << w;
        }
    TResponsiveRun run;
    QPointer<QPushButton> cancel = new QPushButton(QStringLiteral("取消"), button->parentWidget());
    cancel->setObjectName(QStringLiteral("btnCancelRead"));
    cancel->setFont(button->font());
    cancel->setGeometry(button->geometry());
    cancel->show();
    cancel->raise();
    // Capturing run by reference holds because Restore deletes cancel, and with it this
    // connection, before run is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [&run, cancel] {
        run.Cancel();
        cancel->setEnabled(false);  // until the server has stopped the statement
    });
    QPointer<QLabel> note;
    if (noteOver && noteOver->parentWidget()) {
        note = new QLabel(noteOver->parentWidget());
        note->setObjectName(QStringLiteral("LabelReadProgress"));
        // A box in the middle of what it stands over, which stays in sight around it.
        note->setAutoFillBackground(true);
        note->setAlignment(Qt::AlignCenter);
        note->setFrameShape(QFrame::Box);
        note->setMargin(12);
        note->setFont(noteOver->font());
        note->show();
        note->raise();
    }
    QElapsedTimer clock;
    clock.start();
    // The ticker is declared after this lambda, so it stops before the lambda and clock go away.
    auto tick = [&] {
        if (!note)
            return;
        note->setText(
            QStringLiteral("查询中… %1 秒\n点“取消”可停止").arg(QString::number(clock.elapsed() / 1000.0, 'f', 1)));
        note->adjustSize();
        const QRect over = noteOver->geometry();
        // note and noteOver share a parent, so noteOver's geometry is in the note's coordinates.
        note->move(over.center() - QPoint(note->width() / 2, note->height() / 2));
    };
    tick();
    QTimer ticker;
    // Every 250 ms, which the one-decimal seconds display can show.
    ticker.setInterval(250);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, tick);
    ticker.start();
    // Its destructor runs on return and on exceptions, before ticker and run are destroyed.
    struct Restore {
        QPointer<QPushButton>& cancel;
        QPointer<QLabel>& note;
        QList<QPointer<QWidget>>& held;
        ~Restore()
        {
            delete cancel.data();
            delete note.data();
            for (const QPointer<QWidget>& w : held)
                if (w)
                    w->setEnabled(true);
        }
    } restore{cancel, note, held};
    return run.Open(query);
}

QString QueryRowsText(TQuery* query, bool withNames)
{
    QString out;
    const int n = query->FieldCount();
    for (query->First(); !query->Eof(); query->Next()) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += QLatin1Char('\t');
            if (withNames)
                out += query->FieldName(i) + QLatin1Char(':');
            out += query->AsString(i);
        }
        // For example, with names on, a row reads "id:1", a tab, "name:x", then CR LF.
        out += QStringLiteral("\r\n");
    }
    return out;
}
