#include "ChineseUi.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>

namespace {
// Day cells and navigation buttons, in pixels of the design surface.
constexpr int kCell = 46;
constexpr int kCalendarTextPx = 20;
}  // namespace

void InstallChineseUi()
{
    const QLocale zh(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(zh);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(zh, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

void MakeFingerCalendar(QDateEdit* edit)
{
    QCalendarWidget* cal = edit->calendarWidget();
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QFont font = cal->font();
    font.setPixelSize(kCalendarTextPx);
    cal->setFont(font);
    // The day names and six weeks, each row a cell high, under the navigation bar.
    cal->setMinimumSize(7 * kCell, 8 * kCell);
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
