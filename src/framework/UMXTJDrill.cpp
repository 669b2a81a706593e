#include "UMXTJ.h"

#include "DataSet.h"
#include "Exception.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PointerLists.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Toast.h"
#include "UStringPointerList.h"

#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>

// Drill-down: from a summary row to the detail view of the same page, and back.

struct TMXTJ::TDrillState {
    int SummaryTable = -1;
    TQuerySnapshot SummaryQuery;
    std::shared_ptr<const TStringGrid::TSavedState> Grid;
    bool FindShown = false;
    QString FindText;
};

bool TMXTJ::DrillOfView(int, TDrillSpec&) const { return false; }

bool TMXTJ::CanDrillDown(int Row) const
{
    TDrillSpec spec;
    return !m_run && !m_drill && FShownTable >= 0 && DataSets[FShownTable] && DrillOfView(FShownTable, spec) &&
           spec.DetailTable >= 0 && spec.DetailTable < MaxTables && StringGrid1->StoredRow(Row) >= 0;
}

QString TMXTJ::StatementOfView(int TableIndex, QString& GridName)
{
    const int forced = FForcedTable;
    FForcedTable = TableIndex;
    const auto back = qScopeGuard([&] { FForcedTable = forced; });
    return InitSQLList(GridName);
}

void TMXTJ::DrillDown(int Row)
{
    if (!CanDrillDown(Row))
        return;
    const int summary = FShownTable;
    TDrillSpec spec;
    DrillOfView(summary, spec);

    // The key as the result holds it; the cell shows it with its dictionary name.
    const std::shared_ptr<TDataSet> rows = DataSets[summary]->CloneReader();
    const int field = rows->FindField(spec.KeyField);
    const int stored = StringGrid1->StoredRow(Row);
    if (field < 0 || stored >= rows->RecordCount())
        return;
    rows->MoveTo(stored);
    const QString key = rows->IsNull(field) ? QString() : rows->AsString(field).trimmed();
    if (!TQueryConditions::IsDecimalNumber(key)) {
        // A row without a key (no big type, say) would drill into every row.
        ShowToast(ModuleHost().Toast, QStringLiteral("这一行没有可查看的明细"));
        return;
    }
    TQueryFieldDeclaredList fields;
    Declaration().BuildFieldDefines(fields);
    const TQueryFieldDeclared* declared = nullptr;
    for (const TQueryFieldDeclared& f : fields)
        if (f.Caption == spec.Caption)
            declared = &f;
    if (!declared)
        throw Exception(QStringLiteral("没有条件字段“%1”").arg(spec.Caption));
    const TQueryFieldMsg added(declared->Caption, declared->Define, QString(), QStringLiteral("="), QString(),
                               QStringLiteral("and"), key);
    QString shownKey = key;
    if (TStringPointerList* cols = ListFieldFinally[summary]) {
        const int col = cols->IndexOf(spec.KeyField);
        if (col > 0 && !StringGrid1->Cells(col, Row).trimmed().isEmpty())
            shownKey = StringGrid1->Cells(col, Row).trimmed();
    }

    auto state = std::make_shared<TDrillState>();
    state->SummaryTable = summary;
    state->SummaryQuery = FShownQuery;
    state->Grid = StringGrid1->SaveState();
    state->FindShown = !PanelFind->isHidden();
    state->FindText = EditFind->text();

    // The detail's statement is the page's own, its conditions those of the editor plus the key;
    // the page's list (what the editor shows and saves) is set aside meanwhile.
    TQueryFieldMsgList conditions = TQueryConditions::WithAddedCondition(FQueryFieldMsgList, added);
    std::swap(FQueryFieldMsgList, conditions);
    FForcedTable = spec.DetailTable;
    QPointer<TMXTJ> self(this);
    // The editor must not open on the drill's list meanwhile: its edits would go to a list
    // freed below, and the page would then save its own as if they were kept.
    m_drillSwapped = true;
    const bool done = runQuery(false);
    if (!self) {
        ClearPointerTList<TQueryFieldMsg>(conditions);  // the page's own list; the page took the other
        return;
    }
    m_drillSwapped = false;
    std::swap(FQueryFieldMsgList, conditions);
    ClearPointerTList<TQueryFieldMsg>(conditions);
    if (!done) {
        FForcedTable = -1;  // the summary stays on screen
        return;
    }
    FShownQuery.View = spec.DetailCaption;
    m_drill = state;
    CloseFind();  // the summary's find text is kept for the way back
    showDrillStrip(true, spec.DetailCaption + QStringLiteral("：") + added.Caption + QStringLiteral(" = ") + shownKey);
}

void TMXTJ::btnDrillBack_Click(QObject*)
{
    if (!m_drill || m_run)
        return;
    const std::shared_ptr<TDrillState> state = std::move(m_drill);
    FForcedTable = -1;
    FShownTable = state->SummaryTable;
    FShownQuery = state->SummaryQuery;
    m_findTimer->stop();
    {
        const QSignalBlocker quiet(EditFind);
        EditFind->setText(state->FindText);
    }
    PanelFind->setVisible(state->FindShown);
    showDrillStrip(false);  // lays the page out: the grid has its size before its scroll position
    StringGrid1->RestoreState(*state->Grid);
    updateFindInfo();
    updateViewStale();
    updateEmptyState();
    updateChartButton();
    updateExportButton();
    updateSelectionTotals();
}

void TMXTJ::showDrillStrip(bool On, const QString& KeyText)
{
    for (int i = 0; i < CurChildTableCount && i < MaxLists; ++i)
        if (RadioButtons[i])
            RadioButtons[i]->setVisible(!On);
    if (On && !btnDrillBack) {
        btnDrillBack = new TPictureButton(QStringLiteral("返回汇总"), PanelTitle);
        btnDrillBack->setObjectName(QStringLiteral("btnDrillBack"));
        btnDrillBack->setProperty("style", QStringLiteral("colorbuttonstyle"));
        btnDrillBack->setGeometry(600, 1, 120, PanelTitle->height() - 2);
        connect(btnDrillBack, &QPushButton::clicked, this,
                [this] { Seams::Guard([this] { btnDrillBack_Click(btnDrillBack); }); });
        LabelDrill = new QLabel(PanelTitle);
        LabelDrill->setObjectName(QStringLiteral("LabelDrill"));
        LabelDrill->setTextFormat(Qt::PlainText);  // names the key the user drilled into
        LabelDrill->setFont(PixelFont(LabelDrill->font(), 14));
        // Up to the chart button's place.
        LabelDrill->setGeometry(728, 1, 972 - 728, PanelTitle->height() - 2);
    }
    if (btnDrillBack) {
        btnDrillBack->setVisible(On);
        LabelDrill->setVisible(On);
    }
    if (On) {
        LabelDrill->setToolTip(Qt::convertFromPlainText(KeyText, Qt::WhiteSpaceNormal));  // a grid cell's text
        LabelDrill->setText(LabelDrill->fontMetrics().elidedText(KeyText, Qt::ElideRight, LabelDrill->width()));
    }
    layoutPage();
}
