/*
 * A pick dialog form: a two-column grid of codes and names, with OK and Cancel buttons, shown
 * inside a TZoomDialog. A tap on a data row, or OK, ends the dialog with 6, and Cancel ends it
 * with 2. PickFromDictionary takes an open query from QueryCache by dictionary name, or opens and
 * caches a new one, then passes it to PickFromDataSet. PickFromDataSet fills the grid, runs the
 * dialog modally and hands the chosen row's first cell, read as an integer, to OnPick.
 */
#include "USelectBySql.h"

#include "DBGateway.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "UZoomDialog.h"

#include <QPushButton>
#include <memory>

namespace {
constexpr int PanelWidth = 113;
// The dialog shows the surface at about 0.5 x 0.6: 74 is about 44 on screen.
constexpr int RowHeight = 74;
}  // namespace

TFSelectBySql::TFSelectBySql(QWidget* parent) : TFormZoom(parent)
{
    setObjectName(QStringLiteral("FSelectBySql"));
    ScaledLayout1->setFont(PixelFont(font(), 18));

    PanelRight = new QWidget(ScaledLayout1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    // The panel takes the right PanelWidth of the design surface and the grid the rest, so the two
    // never overlap.
    PanelRight->setGeometry(DesignWidth - PanelWidth, 0, PanelWidth, DesignHeight);

    GrdSelect = new TStringGrid(ScaledLayout1);
    GrdSelect->setObjectName(QStringLiteral("GrdSelect"));
    GrdSelect->setGeometry(0, 0, DesignWidth - PanelWidth, DesignHeight);
    GrdSelect->SetFixedCols(0);
    GrdSelect->SetFixedRows(1);
    GrdSelect->SetColCount(2);
    SetGridDataRowCount(GrdSelect, 0);
    GrdSelect->SetDefaultRowHeight(RowHeight);
    GrdSelect->SetHeaderRowHeight(RowHeight);
    GrdSelect->SetColReadOnly(0, true);
    GrdSelect->SetColReadOnly(1, true);
    GrdSelect->SetColWidths(0, 200);
    GrdSelect->SetColWidths(1, 600);
    GrdSelect->SetRowSelect(true);

    btnOK = new QPushButton(QStringLiteral("确认(&O)"), PanelRight);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(8, 22, 97, RowHeight);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), PanelRight);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(8, 22 + RowHeight + 28, 97, RowHeight);
    for (QPushButton* b : {btnOK, btnCancel}) {
        // Without autoDefault, neither button becomes the dialog's default when it has focus, so
        // Enter does not end the pick.
        b->setAutoDefault(false);
        SetColorButtonStyle(b);
    }

    connect(btnOK, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnCancelClick(); }); });
    connect(GrdSelect, &TStringGrid::CellClicked, this,
            [this](int col, int row) { Seams::Guard([&] { GrdSelectCellClick(col, row); }); });
    // Because this call is made from the constructor, the virtual call runs this class's override,
    // which passes on to TFormZoom's.
    FormCreate();
}

void TFSelectBySql::FormCreate() { TFormZoom::FormCreate(); }

void TFSelectBySql::btnOKClick() { CloseModal(this, 6); }

void TFSelectBySql::btnCancelClick() { CloseModal(this, 2); }

// With one fixed row, a tap on row 0 is ignored, taps on rows 1 through the last data row close
// the dialog, and taps below the data do nothing.
void TFSelectBySql::GrdSelectCellClick(int, int ARow)
{
    // The header row is not an entry.
    if (ARow < GrdSelect->FixedRows() || ARow > GridLastDataRow(GrdSelect))
        return;
    CloseModal(this, 6);
}

void PickFromDictionary(const QString& DictName, const TPickEvent& OnPick)
{
    InitPubData();
    TQuery* query = nullptr;
    int at = -1;
    if (QueryCache->Find(DictName, at)) {
        query = static_cast<TQuery*>(QueryCache->GetObject(at));
    } else {
        TReportRoute route;
        // The new query stays owned here until OpenQuery returns. If it raises, the query is
        // deleted and the cache is untouched. After release the cache owns it, and later picks
        // reuse it without running the statement again.
        std::unique_ptr<TQuery> fresh(CreateQuery());
        fresh->SQL = DictionarySQL(DictName);
        OpenQuery(fresh.get());
        query = fresh.release();
        QueryCache->AddObject(DictName, query);
    }
    PickFromDataSet(query, OnPick);
}

void PickFromDataSet(TDataSet* DataSet, const TPickEvent& OnPick)
{
    // The dialog lives in this stack frame, and the form, parented to it, is destroyed with it.
    TZoomDialog dialog(QStringLiteral("请选择"), QSize(640, 442), DialogParent());
    auto* form = new TFSelectBySql(&dialog);
    dialog.SetForm(form);
    TStringGrid* grid = form->GrdSelect;
    grid->SetCells(0, 0, QStringLiteral("编号"));
    grid->SetCells(1, 0, QStringLiteral("名称"));
    DataSetToGrid(DataSet, grid, false, true);
    if (Seams::ExecModal(&dialog) != 6)
        return;
    // If the dialog is accepted with OK while no row is selected, this gives -1 and nothing is
    // picked.
    const int row = GridSelectedDataRow(grid);
    if (row < 0)
        return;
    // A code that is no 32-bit integer would become another condition (0 or a wrapped number).
    int code = 0;
    const QString text = grid->Cells(0, row).trimmed();
    // For a cell such as "12a", the error names the text and OnPick is not called.
    if (!TryStrToInt(text, code)) {
        Seams::ShowError(QStringLiteral("所选编号“%1”不是整数，不能用作条件。").arg(text));
        return;
    }
    if (OnPick)
        OnPick(code);
}
