/*
 * Sets up the Chinese locale and Qt's translations, and adapts date edits' drop-down calendars to
 * touch use. A private event filter, owned by the date edit, turns a left press anywhere on the
 * edit or its line edit into a press on the drop-down arrow. MakeFingerCalendar installs that
 * filter at most once and then enlarges the calendar's font, cells and buttons.
 */
#include "ChineseUi.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>

namespace {
// Day cells and navigation buttons, in pixels of the design surface.
constexpr int kCell = 46;
constexpr int kCalendarTextPx = 20;

// A tap anywhere on a date box opens its calendar, as a tap on its arrow does.
class TTapOpensCalendar : public QObject {
public:
    explicit TTapOpensCalendar(QDateEdit* edit) : QObject(edit), m_edit(edit)
    {
        setObjectName(QStringLiteral("tapOpensCalendar"));
        edit->installEventFilter(this);
        if (QLineEdit* line = edit->findChild<QLineEdit*>())
            line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* press = static_cast<QMouseEvent*>(event);
        // m_forwarding is set while the synthetic press is sent; the edit itself carries this
        // filter, so without the flag the forwarded press would be caught again.
        if (press->button() != Qt::LeftButton || !m_edit->calendarPopup() || !m_edit->isEnabled() || m_forwarding)
            return false;
        QStyleOptionComboBox opt;
        opt.initFrom(m_edit);
        opt.editable = true;
        opt.subControls = QStyle::SC_All;
        const QRect arrow =
            m_edit->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, m_edit);
        // Where the style reports no arrow, the press goes 4 pixels in from the right edge at half
        // height.
        const QPointF at =
            arrow.isValid() ? QPointF(arrow.center()) : QPointF(m_edit->width() - 4, m_edit->height() / 2);
        QMouseEvent onArrow(QEvent::MouseButtonPress, at, m_edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            press->modifiers(), press->pointingDevice());
        m_forwarding = true;
        QCoreApplication::sendEvent(m_edit, &onArrow);
        m_forwarding = false;
        // Returning true swallows the original press, so only the forwarded one reaches the edit.
        return true;
    }

private:
    QDateEdit* m_edit;
    bool m_forwarding = false;
};
}  // namespace

void InstallChineseUi()
{
    const QLocale zh(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(zh);
    // The application object owns the translator so it outlives this function; it is deleted if
    // Qt's translations cannot be loaded.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(zh, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

void MakeFingerCalendar(QDateEdit* edit)
{
    // The filter's object name marks it, so calling this twice installs one filter only.
    if (!edit->findChild<QObject*>(QStringLiteral("tapOpensCalendar"), Qt::FindDirectChildrenOnly))
        new TTapOpensCalendar(edit);
    QCalendarWidget* cal = edit->calendarWidget();
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QFont font = cal->font();
    font.setPixelSize(kCalendarTextPx);
    cal->setFont(font);
    // The day names and six weeks, each row a cell high, under the navigation bar.
    cal->setMinimumSize(7 * kCell, 8 * kCell);
    // The bar is found by the object name Qt gives it internally; without such a child its height
    // is left alone.
    if (auto* bar = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar")))
        bar->setMinimumHeight(kCell);
    for (QToolButton* b : cal->findChildren<QToolButton*>()) {
        b->setMinimumSize(kCell, kCell);
        // The month list is a popup of its own: it takes neither the calendar's font nor its size.
        if (b->menu()) {
            b->menu()->setFont(font);
            b->menu()->setStyleSheet(QStringLiteral("QMenu::item { padding: 10px 28px; }"));
        }
    }
}
