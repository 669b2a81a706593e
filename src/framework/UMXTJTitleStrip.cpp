#include "UMXTJ.h"

#include "Exception.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Toast.h"
#include "UChart.h"
#include "UExport.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

// The title strip's extras: the find bar, the totals of the picked cells, export and chart.

void TMXTJ::buildFindAndTotals()
{
    QWidget* page = m_owner;
    const int titleH = 44;
    // The chart's place is 980, the export button's 1080.
    btnFind = new TPictureButton(QStringLiteral("查找"), page);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setProperty("style", QStringLiteral("colorbuttonstyle"));
    btnFind->setGeometry(1180, 1, 90, titleH - 2);
    connect(btnFind, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnFind_Click(btnFind); }); });
    // The page sits on a zoom surface: the window's focus is the zoom view, never a widget of
    // the page, so a shortcut of the page's own widgets would never match. The window's, while
    // this page is the one shown.
    auto* shortcut = new QShortcut(QKeySequence::Find, page);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { btnFind_Click(nullptr); });

    PanelFind = new QWidget(page);
    PanelFind->setObjectName(QStringLiteral("PanelFind"));
    PanelFind->setAutoFillBackground(true);
    auto* caption = new QLabel(QStringLiteral("查找"), PanelFind);
    caption->setFont(PixelFont(caption->font(), 14));
    caption->setGeometry(24, 11, 40, 22);
    EditFind = new QLineEdit(PanelFind);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setPlaceholderText(QStringLiteral("任一格中的文字"));
    EditFind->setGeometry(64, 2, 260, 40);
    EditFind->installEventFilter(this);
    // The line edit's own clear mark is a few pixels wide: a finger needs a button.
    btnFindClear = new TPictureButton(QStringLiteral("清空"), PanelFind);
    btnFindClear->setObjectName(QStringLiteral("btnFindClear"));
    btnFindClear->setGeometry(330, 2, 64, 40);
    connect(btnFindClear, &QPushButton::clicked, this, [this] {
        EditFind->clear();
        EditFind->setFocus();
    });
    LabelFindInfo = new QLabel(PanelFind);
    LabelFindInfo->setObjectName(QStringLiteral("LabelFindInfo"));
    LabelFindInfo->setTextFormat(Qt::PlainText);
    LabelFindInfo->setGeometry(404, 11, 156, 22);
    btnFindClose = new TPictureButton(QStringLiteral("关闭"), PanelFind);
    btnFindClose->setObjectName(QStringLiteral("btnFindClose"));
    btnFindClose->setGeometry(566, 1, 80, 42);
    connect(btnFindClose, &QPushButton::clicked, this, [this] { CloseFind(); });
    PanelFind->hide();
    // Typing settles before a large grid is searched.
    m_findTimer = new QTimer(this);
    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(250);
    connect(m_findTimer, &QTimer::timeout, this, [this] { applyFind(); });
    connect(EditFind, &QLineEdit::textChanged, m_findTimer, qOverload<>(&QTimer::start));
    connect(EditFind, &QLineEdit::returnPressed, this, [this] { applyFind(); });

    LabelSelection = new QLabel(page);
    LabelSelection->setObjectName(QStringLiteral("LabelSelection"));
    LabelSelection->setTextFormat(Qt::PlainText);
    LabelSelection->setFont(PixelFont(LabelSelection->font(), 14));
    LabelSelection->setContentsMargins(8, 0, 8, 0);
    LabelSelection->setAutoFillBackground(true);
    LabelSelection->hide();
    connect(StringGrid1, &TStringGrid::SelectionChanged, this, [this] {
        // Once per burst of changes (a drag changes the selection at every step).
        if (m_totalsPending)
            return;
        m_totalsPending = true;
        QTimer::singleShot(0, this, [this] {
            m_totalsPending = false;
            updateSelectionTotals();
        });
    });
    connect(StringGrid1, &TStringGrid::ViewChanged, this, [this] { updateFindInfo(); });
}

void TMXTJ::btnFind_Click(QObject*)
{
    // Rows still arriving are not all there to find in (Ctrl+F reaches here while the button is held).
    if (m_run)
        return;
    if (PanelFind->isHidden()) {
        PanelFind->show();
        layoutPage();
    }
    EditFind->setFocus();
    EditFind->selectAll();
}

void TMXTJ::CloseFind()
{
    m_findTimer->stop();
    {
        const QSignalBlocker quiet(EditFind);
        EditFind->clear();
    }
    StringGrid1->SetFilterText(QString());
    PanelFind->hide();
    layoutPage();
    updateChartButton();
    updateExportButton();
    StringGrid1->setFocus();
}

void TMXTJ::HoldFind(bool On)
{
    m_findHolds = qMax(0, m_findHolds + (On ? 1 : -1));
    if (m_findHolds == 0 && m_findPending) {
        m_findPending = false;
        applyFind();
    }
}

void TMXTJ::applyFind()
{
    m_findTimer->stop();
    if (m_run)
        return;  // the query applies it to its rows once they are all in
    if (m_findHolds > 0) {
        m_findPending = true;
        return;
    }
    if (PanelFind->isHidden())
        return;
    StringGrid1->SetFilterText(EditFind->text());
    updateFindInfo();
    // They follow the rows shown: back as soon as a find shows rows again.
    updateChartButton();
    updateExportButton();
}

void TMXTJ::updateFindInfo()
{
    if (!LabelFindInfo)
        return;
    if (!StringGrid1->Filtered()) {
        LabelFindInfo->clear();
        return;
    }
    LabelFindInfo->setText(
        QStringLiteral("%1 / %2 行").arg(StringGrid1->DataRowCount()).arg(StringGrid1->StoredDataRowCount()));
}

void TMXTJ::updateSelectionTotals()
{
    if (!LabelSelection)
        return;
    const QVector<QPoint> cells = StringGrid1->SelectedCells();
    // One cell, or the row a tap picked, is no selection of figures.
    const bool oneRow = !cells.isEmpty() && cells.first().y() == cells.last().y() &&
                        cells.size() == StringGrid1->ColCount() - StringGrid1->FixedCols();
    QString text;
    if (cells.size() >= 2 && !oneRow) {
        int numbers = 0, decimals = 0;
        double sum = 0;
        for (const QPoint& p : cells) {
            const QString t = StringGrid1->Cells(p.x(), p.y()).trimmed();
            bool ok = false;
            const double v = QLocale::c().toDouble(t, &ok);
            if (!ok || !std::isfinite(v))
                continue;
            ++numbers;
            sum += v;
            const int dot = t.indexOf(QLatin1Char('.'));
            if (dot >= 0 && !t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
                decimals = qMax(decimals, int(t.size()) - dot - 1);
        }
        text = QStringLiteral("选中 %1 格").arg(cells.size());
        const QString ratio = wholeRatioColumn(cells);
        if (!ratio.isEmpty())
            text += QStringLiteral("　平均 %1").arg(ratio);
        else if (numbers > 0)
            text += QStringLiteral("　数值 %1 个　合计 %2　平均 %3")
                        .arg(numbers)
                        .arg(QString::number(sum, 'f', decimals))
                        .arg(QString::number(sum / numbers, 'f', qMax(decimals, 2)));
    }
    const bool wasShown = !LabelSelection->isHidden();
    LabelSelection->setText(text);
    if (wasShown != !text.isEmpty()) {
        LabelSelection->setVisible(!text.isEmpty());
        layoutPage();
    }
}

QString TMXTJ::wholeRatioColumn(const QVector<QPoint>& cells) const
{
    // Every shown row of one column: the ratio of its totals, as the footer shows it; the mean
    // of the rows' ratios would be no figure anyone could quote.
    const int t = FShownTable;
    if (t < 0 || !ListFieldFinally[t] || cells.size() != StringGrid1->DataRowCount() || !StringGrid1->FooterShown())
        return QString();
    const int col = cells.first().x();
    for (const QPoint& p : cells)
        if (p.x() != col)
            return QString();
    if (col <= 0 || col >= ListFieldFinally[t]->Count())
        return QString();
    const QString field = ListFieldFinally[t]->Get(col);
    for (const TRatioColumn& r : RatioColumns(t))
        if (r.Field.compare(field, Qt::CaseInsensitive) == 0)
            return StringGrid1->Cells(col, StringGrid1->RowCount() - 1);
    return QString();
}

void TMXTJ::updateChartButton()
{
    if (!btnChart)
        return;
    TChartSpec spec;
    btnChart->setVisible(FShownTable >= 0 && ChartOfView(FShownTable, spec) && StringGrid1->DataRowCount() > 0);
}

void TMXTJ::updateExportButton()
{
    btnExport->setVisible(FFunArry[ExportRight] && FShownTable >= 0 && StringGrid1->DataRowCount() > 0);
}

void TMXTJ::btnExport_Click(QObject*)
{
    const int t = FShownTable;
    if (m_run || !FFunArry[ExportRight] || t < 0 || StringGrid1->DataRowCount() == 0)
        return;
    const QVector<TExportColumn> kinds =
        ExportColumnsOfView(StringGrid1, DataSets[t], ListFieldFinally[t], ListFieldDefine[t], ListDict[t]);
    const QString written = ShowExport(StringGrid1, kinds, FShownQuery);
    if (!written.isEmpty())
        ShowToast(ModuleHost().Toast, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(written)));
}

void TMXTJ::btnChart_Click(QObject*)
{
    // The view on screen, whatever view button was picked since its query.
    const int t = FShownTable;
    TChartSpec spec;
    if (m_run || t < 0 || !DataSets[t] || !ChartOfView(t, spec) || StringGrid1->DataRowCount() == 0)
        return;
    const QVector<TChartColumn> columns =
        ChartColumns(StringGrid1, DataSets[t], ListFieldFinally[t], ListFieldDefine[t], ListDict[t]);
    const int group = ChartGroupColumn(columns, spec.GroupField);
    int current = 0;
    const QVector<TChartChoice> choices = ChartChoices(columns, spec, current);
    if (group < 0 || choices.isEmpty())
        return;
    QString title = moduleCaption();
    if (t < MaxLists && RadioButtons[t])
        title += (title.isEmpty() ? QString() : QStringLiteral(" · ")) + RadioButtons[t]->text();
    QPointer<TStringGrid> grid(StringGrid1);
    ShowChart(choices, current, [grid, group, choices, title](int i) {
        TChartData d = grid ? ChartFromGrid(grid, group, choices[i]) : TChartData();
        d.Title = title + QStringLiteral("：") + choices[i].Caption;
        return d;
    });
}
