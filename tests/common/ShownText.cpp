/*
 * Looks in every live widget for texts that Qt would read as markup, and reads or triggers tool
 * tips. TakenAsMarkup runs a Walk over QApplication::allWidgets(). For each widget it checks the
 * widget's tips, its actions' tips, a label's text, tab and header tips, and the cell tips of up
 * to 200 model rows. A text is examined only when Qt would draw it as rich text. ShownToolTip
 * finds Qt's visible tool tip label and returns its text as drawn, and Hover sends the event that
 * makes such a tip appear.
 */
#include "ShownText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace ShownText {
namespace {

bool hasImage(const QTextDocument& doc)
{
    // Returns true at the first fragment, in any block, whose character format is an image format.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

struct Walk {
    // Borrowed for the walk's lifetime; out gathers one description per failing text.
    const QStringList& hostile;
    QStringList out;

    // A text Qt draws as rich text fails when it holds a hostile text unescaped, or an image.
    void check(const QWidget* w, const QString& what, const QString& text, bool rich)
    {
        // A text that is not drawn as rich text cannot be taken as markup, so hostile texts in it
        // do not count.
        if (text.isEmpty() || !rich)
            return;
        QString why;
        // There is no break, so when several hostile texts are present the last one in the list is
        // reported.
        for (const QString& h : hostile)
            if (text.contains(h))
                why = QStringLiteral("the markup %1").arg(h);
        if (why.isEmpty()) {
            QTextDocument doc;
            doc.setHtml(text);  // parsed only: an image is read at layout, never here
            // Checked only when no hostile text matched; for example "<img src=x>" is reported as
            // "an image".
            if (hasImage(doc))
                why = QStringLiteral("an image");
        }
        // The description gives the class name, the object name, what was read and the reason,
        // with at most 200 characters of the text.
        if (!why.isEmpty())
            out << QStringLiteral("%1 %2, %3, takes %4: %5")
                       .arg(QLatin1String(w->metaObject()->className()), w->objectName(), what, why, text.left(200));
    }
    // Tool tips and status tips are shown with Qt::AutoText.
    void autoText(const QWidget* w, const QString& what, const QString& text)
    {
        check(w, what, text, Qt::mightBeRichText(text));
    }
    void actions(const QWidget* w)
    {
        for (const QAction* a : w->actions()) {
            autoText(w, QStringLiteral("action tool tip"), a->toolTip());
            autoText(w, QStringLiteral("action status tip"), a->statusTip());
            autoText(w, QStringLiteral("action what's this"), a->whatsThis());
        }
    }
    void widget(const QWidget* w)
    {
        autoText(w, QStringLiteral("tool tip"), w->toolTip());
        autoText(w, QStringLiteral("status tip"), w->statusTip());
        autoText(w, QStringLiteral("what's this"), w->whatsThis());
        actions(w);
        // A label in Qt::RichText is always checked, one in AutoText only when mightBeRichText
        // says so, and one in PlainText never.
        if (auto* l = qobject_cast<const QLabel*>(w))
            check(
                w, QStringLiteral("text"), l->text(),
                l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())));
        if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                autoText(w, QStringLiteral("tab tool tip %1").arg(i), t->tabToolTip(i));
        // Views without a model are skipped.
        if (auto* v = qobject_cast<const QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            for (int c = 0; c < m->columnCount(); ++c)
                autoText(w, QStringLiteral("header tool tip %1").arg(c),
                         m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
            // Cell tips of the rows on screen, as a hover would show them.
            const int rows = qMin(m->rowCount(), 200);
            // The row limit keeps a large model from making the walk read every cell.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    autoText(w, QStringLiteral("cell tool tip %1,%2").arg(c).arg(r),
                             m->index(r, c).data(Qt::ToolTipRole).toString());
        }
    }
};
}  // namespace

QStringList TakenAsMarkup(const QStringList& hostile)
{
    Walk walk{hostile, {}};
    // allWidgets includes hidden widgets and top-level ones such as pop-ups and tool tip windows,
    // in no set order.
    for (const QWidget* w : QApplication::allWidgets())
        walk.widget(w);
    return walk.out;
}

QString ShownToolTip()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(w);
        // Qt's tool tip window is a top-level QLabel with this object name; a hidden one is a tip
        // no longer shown.
        if (!tip || w->objectName() != QLatin1String("qtooltip_label") || !w->isVisible())
            continue;
        // Plain or markup-free text is returned as stored; otherwise it is parsed, so "<b>x</b>"
        // returns "x".
        if (tip->textFormat() == Qt::PlainText || !Qt::mightBeRichText(tip->text()))
            return tip->text();
        QTextDocument doc;
        doc.setHtml(tip->text());
        return doc.toPlainText();
    }
    return QString();
}

void Hover(QWidget* w)
{
    // The event carries both the local centre and its global position, as a real hover does;
    // sendEvent delivers it synchronously.
    const QPoint at = w->rect().center();
    QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

}  // namespace ShownText
