/*
 * Shows a modal editor where the user builds query conditions: the left grid lists the declared
 * field captions, and a tap on one appends a condition row to the right grid with a default
 * operator, the logic word for "and" and, for a field with a dictionary, a value button. Query
 * builds the field definitions, fills both grids, runs the dialog and repeats it until CheckValues
 * accepts the rows; collectConditions then turns the kept rows into the caller's list.
 * FieldDefineList (caption to definition, owned by the form) serves every lookup of a row's field.
 * FMarkedRow links CheckValues to the cell painter and to the edit handler that removes the mark.
 */
#include "UQuery.h"

#include "Grid.h"
#include "PictureButton.h"
#include "PointerLists.h"
#include "PubFunc.h"
#include "Seams.h"
#include "UGridBinding.h"
#include "USelectBySql.h"
#include "UStringPointerList.h"
#include "UZoomDialog.h"

#include <QEvent>
#include <QScopeGuard>
#include <QTableView>

namespace {
// Design units: the condition grid fills what the left grid and the right panel leave, DesignWidth
// - 161 - 113.
constexpr int GridLeftWidth = 161;
constexpr int PanelWidth = 113;
// The dialog shows the surface at about 0.6: rows and buttons of 68 are about 40 on screen.
constexpr int RowHeight = 68;
// A second tap on a field within this time is the same tap.
constexpr qint64 DoubleTapMs = 500;

// Column indexes of GrdCondition; their order matches the widths array below and the header
// captions written in FormCreate.
enum { ColOpen = 0, ColCaption = 1, ColOperator = 2, ColValue = 3, ColButton = 4, ColClose = 5, ColLogic = 6 };

// collectConditions turns kAnd into "and" and any other cell, an empty one included, into "or";
// SetConditions shows kOr for any Logic other than "and".
const QString kAnd = QStringLiteral("而且");
const QString kOr = QStringLiteral("或者");

// The trimmed name is compared with the two names, letter case ignored; a field with such a
// dictionary gets a read-only operator cell.
bool isAreaDictionary(const QString& DictName)
{
    const QString name = DictName.trimmed();
    return name.compare(QLatin1String("ShopBigAreaListSQL"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("ShopAreaListSQL"), Qt::CaseInsensitive) == 0;
}

// Single-letter types, letter case ignored. A text value keeps its blanks and may be empty;
// CheckValues skips both text and date fields.
bool isTextType(const QString& ValueType) { return ValueType.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0; }
bool isDateType(const QString& ValueType) { return ValueType.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0; }

// Leaving the cell being edited writes what was typed or chosen into the grid.
void commitOpenEditor(TStringGrid* grid) { grid->View()->setCurrentIndex(QModelIndex()); }

// Keeps a one-column grid's column as wide as its visible area, with or without a vertical
// scroll bar, so that it never scrolls sideways.
class TFitOnlyColumn : public QObject {
public:
    // Child of the grid, so it goes with the grid; it watches the viewport because the viewport's
    // width leaves out a vertical scroll bar.
    explicit TFitOnlyColumn(TStringGrid* grid) : QObject(grid), m_grid(grid)
    {
        grid->View()->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the viewport handle its own resize as well.
        if (event->type() == QEvent::Resize)
            m_grid->SetColWidths(0, static_cast<QWidget*>(watched)->width());
        return false;
    }

private:
    TStringGrid* m_grid;
};
}  // namespace

TFmQuery::TFmQuery(QWidget* parent) : TFormZoom(parent)
{
    setObjectName(QStringLiteral("FmQuery"));
    ScaledLayout1->setFont(PixelFont(font(), 18));

    GridLeft = new TStringGrid(ScaledLayout1);
    GridLeft->setObjectName(QStringLiteral("GridLeft"));
    GridLeft->setGeometry(0, 0, GridLeftWidth, DesignHeight);
    GridLeft->SetFixedCols(0);
    GridLeft->SetFixedRows(1);
    GridLeft->SetColCount(1);
    // No data rows: only the header row until SetFieldDefines sizes it.
    SetGridDataRowCount(GridLeft, 0);
    GridLeft->SetColReadOnly(0, true);
    GridLeft->SetDefaultRowHeight(RowHeight);
    GridLeft->SetHeaderRowHeight(RowHeight);
    GridLeft->SetColWidths(0, GridLeftWidth);
    // Owned by GridLeft through its QObject parent; no pointer is kept.
    new TFitOnlyColumn(GridLeft);

    PanelRight = new QWidget(ScaledLayout1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setGeometry(DesignWidth - PanelWidth, 0, PanelWidth, DesignHeight);

    GrdCondition = new TStringGrid(ScaledLayout1);
    GrdCondition->setObjectName(QStringLiteral("GrdCondition"));
    GrdCondition->setGeometry(GridLeftWidth, 0, DesignWidth - GridLeftWidth - PanelWidth, DesignHeight);
    GrdCondition->SetFixedCols(0);
    GrdCondition->SetFixedRows(1);
    GrdCondition->SetColCount(7);
    SetGridDataRowCount(GrdCondition, 0);
    GrdCondition->SetDefaultRowHeight(RowHeight);
    GrdCondition->SetHeaderRowHeight(RowHeight);
    // The empty first entry lets a bracket be taken away again; the close column below works the
    // same way.
    GrdCondition->SetColEditor(
        ColOpen, TGridColumnEditor::PickList,
        {QString(), QStringLiteral("("), QStringLiteral("(("), QStringLiteral("((("), QStringLiteral("((((")});
    GrdCondition->SetColEditor(ColCaption, TGridColumnEditor::PickList);
    GrdCondition->SetColReadOnly(ColCaption, true);
    GrdCondition->SetColEditor(
        ColOperator, TGridColumnEditor::PickList,
        {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("≥"), QStringLiteral("≤"),
         QStringLiteral("不等于"), QStringLiteral("类似"), QStringLiteral("不类似")});
    GrdCondition->SetColEditor(ColValue, TGridColumnEditor::Text);
    // The cell shows the row's own value button; it is never edited as text.
    GrdCondition->SetColEditor(ColButton, TGridColumnEditor::EllipsisButton);
    GrdCondition->SetColReadOnly(ColButton, true);
    GrdCondition->SetColEditor(
        ColClose, TGridColumnEditor::PickList,
        {QString(), QStringLiteral(")"), QStringLiteral("))"), QStringLiteral(")))"), QStringLiteral("))))")});
    GrdCondition->SetColEditor(ColLogic, TGridColumnEditor::PickList, {kAnd, kOr});
    // The value gets most of the room, so what was typed or picked shows whole.
    const int widths[] = {70, 150, 110, 400, 70, 70, 90};
    for (int c = 0; c < 7; ++c)
        GrdCondition->SetColWidths(c, widths[c]);
    // Asked per cell; only the operator column is changed, by GrdConditionGetCellReadOnly.
    GrdCondition->OnGetCellReadOnly = [this](int col, int row, bool& ro) { GrdConditionGetCellReadOnly(col, row, ro); };
    // A refused row stands out until it is changed.
    GrdCondition->OnGetCellLayout = [this](int, int row, TGridCellLayout& layout, int state) {
        // The fill is skipped for a selected or focused cell, so the selection colours still show
        // on the marked row.
        if (row == FMarkedRow && !(state & (gcsSelected | gcsFocused)))
            layout.Fill = QColor(0xFF, 0xD0, 0xD0);
    };
    connect(GrdCondition, &TStringGrid::CellEdited, this, [this](int, int row) {
        // The mark goes only when the trimmed value or the joined brackets differ from what
        // CheckValues saved; editing the operator or logic keeps it. The viewport update repaints
        // the fill away.
        if (row == FMarkedRow &&
            (GrdCondition->Cells(ColValue, row).trimmed() != FMarkedValue ||
             GrdCondition->Cells(ColOpen, row) + GrdCondition->Cells(ColClose, row) != FMarkedBrackets)) {
            FMarkedRow = -1;
            GrdCondition->View()->viewport()->update();
        }
    });

    const struct {
        TPictureButton** button;
        const char* name;
        QString text;
    } buttons[] = {{&btnOK, "btnOK", QStringLiteral("确定")},
                   {&btnCancel, "btnCancel", QStringLiteral("取消")},
                   {&btnClear, "btnClear", QStringLiteral("全清空")},
                   {&btnDelOne, "btnDelOne", QStringLiteral("删一行")}};
    // Buttons are stacked 96 apart: tops 22, 118, 214 and 310.
    int top = 22;
    for (const auto& b : buttons) {
        *b.button = new TPictureButton(b.text, PanelRight);
        (*b.button)->setObjectName(QLatin1String(b.name));
        (*b.button)->setGeometry(8, top, 97, RowHeight);
        SetColorButtonStyle(*b.button);
        top += RowHeight + 28;
    }

    connect(GridLeft, &TStringGrid::CellClicked, this,
            [this](int col, int row) { Seams::Guard([&] { GridLeftCellClick(col, row); }); });
    connect(GrdCondition, &TStringGrid::CellDoubleClicked, this,
            [this] { Seams::Guard([this] { GrdConditionDblClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnCancelClick(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnClearClick(); }); });
    connect(btnDelOne, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnDelOneClick(); }); });
    // Called after the grids exist, since it writes their header cells.
    FormCreate();
}

TFmQuery::~TFmQuery()
{
    // The grids outlive this part of the form while the base tears the surface down.
    GrdCondition->OnGetCellReadOnly = nullptr;
    GrdCondition->OnGetCellLayout = nullptr;
    // Frees the definitions; FormDestroy returns at once when the list is already gone.
    FormDestroy();
}

void TFmQuery::FormCreate()
{
    TFormZoom::FormCreate();
    // A repeated FormCreate keeps the existing list. Sorted so that Find can look a caption up.
    if (!FieldDefineList) {
        FieldDefineList = new TStringPointerList;
        FieldDefineList->SetSorted(true);
    }
    GrdCondition->SetCells(ColOpen, 0, QStringLiteral("("));
    GrdCondition->SetCells(ColCaption, 0, QStringLiteral("列名"));
    GrdCondition->SetCells(ColOperator, 0, QStringLiteral("关系符"));
    GrdCondition->SetCells(ColValue, 0, QStringLiteral("值"));
    GrdCondition->SetCells(ColClose, 0, QStringLiteral(")"));
    GrdCondition->SetCells(ColLogic, 0, QStringLiteral("逻辑"));
    GridLeft->SetCells(0, 0, QStringLiteral("请选择列:"));
}

void TFmQuery::FormDestroy()
{
    if (!FieldDefineList)
        return;
    // Each definition is freed before the list itself.
    ClearPointerList<TQueryFieldDefine>(FieldDefineList);
    delete FieldDefineList;
    FieldDefineList = nullptr;
}

TQueryFieldDefine* TFmQuery::FindFieldDefine(const QString& Caption) const
{
    int at = -1;
    if (!FieldDefineList || !FieldDefineList->Find(Caption, at))
        return nullptr;
    return static_cast<TQueryFieldDefine*>(FieldDefineList->GetObject(at));
}

void TFmQuery::SetFieldDefines(const TQueryFieldDeclaredList& Fields)
{
    // Drops the definitions of an earlier call. Every declared caption gets its own row in
    // GridLeft, a duplicate too, and a duplicate's taps reach the first definition.
    ClearPointerList<TQueryFieldDefine>(FieldDefineList);
    SetGridDataRowCount(GridLeft, int(Fields.size()));
    for (int i = 0; i < Fields.size(); ++i) {
        const TQueryFieldDeclared& f = Fields.at(i);
        // A caption declared twice keeps its first definition.
        int at = -1;
        if (!FieldDefineList->Find(f.Caption, at))
            FieldDefineList->AddObject(f.Caption, new TQueryFieldDefine(f.Define));
        GridLeft->SetCells(0, GridFixedRows(GridLeft) + i, f.Caption);
    }
}

void TFmQuery::SetConditions(const TQueryFieldMsgList& AFieldMsgList)
{
    // One row per message; the caption is written before addValueButton because it looks the field
    // up by that cell.
    SetGridDataRowCount(GrdCondition, int(AFieldMsgList.size()));
    for (int i = 0; i < AFieldMsgList.size(); ++i) {
        const TQueryFieldMsg* m = AFieldMsgList.at(i);
        const int row = GridFixedRows(GrdCondition) + i;
        GrdCondition->SetCells(ColOpen, row, m->BracketOpen);
        GrdCondition->SetCells(ColCaption, row, m->Caption);
        GrdCondition->SetCells(ColOperator, row, SQLToOperator(m->Operator));
        GrdCondition->SetCells(ColValue, row, m->Value);
        addValueButton(row);
        GrdCondition->SetCells(ColClose, row, m->BracketClose);
        GrdCondition->SetCells(ColLogic, row, m->Logic == QLatin1String("and") ? kAnd : kOr);
    }
}

void TFmQuery::addValueButton(int row)
{
    // One button per cell: a second call for the same row adds nothing.
    if (GrdCondition->CellControl(ColButton, row))
        return;
    // Only a field with a dictionary has something to pick from.
    const TQueryFieldDefine* define = FindFieldDefine(GrdCondition->Cells(ColCaption, row));
    if (!define || define->DictName.trimmed().isEmpty())
        return;
    auto* b = new TPictureButton(QStringLiteral(".."));
    b->setObjectName(QStringLiteral("btnValue"));
    // The row it was made for; the grid moves the button with its row, and the tap asks the
    // grid where it stands now.
    b->Tag = row;
    // The handler gets the button itself, not Tag, and asks the grid for its current row.
    connect(b, &QPushButton::clicked, this, [this, b] { Seams::Guard([&] { GrdCondition_BtnOnClick(b); }); });
    GrdCondition->SetCellControl(ColButton, row, b);
}

bool TFmQuery::Query(const QString& FQueryType, const QString& FQueryFieldsNames, const QString& FQueryFieldsCaption,
                     const QString& FQueryFieldsValueType, const QString& FQueryFieldsSQLList,
                     TQueryFieldMsgList& FQueryFieldMsgList, TPostProcedure callback)
{
    const TQueryFieldsDeclaration declaration{FQueryType, FQueryFieldsNames, FQueryFieldsCaption, FQueryFieldsValueType,
                                              FQueryFieldsSQLList};
    TQueryFieldDeclaredList fields;
    QString countMessage;
    // A declaration without fields fails with an empty message and returns false silently; lists
    // of unequal length show their count message.
    if (!declaration.BuildFieldDefines(fields, &countMessage)) {
        if (!countMessage.isEmpty())
            Seams::ShowMessage(countMessage);
        return false;
    }
    // The dialog lives on this stack frame and the form is created as its child.
    TZoomDialog dialog(QStringLiteral("查询条件"), QSize(788, 442), DialogParent());
    auto* form = new TFmQuery(&dialog);
    dialog.SetForm(form);
    form->SetFieldDefines(fields);
    form->SetConditions(FQueryFieldMsgList);
    bool confirmed = false;
    // Each pass clears FChecked; btnOKClick sets it after its own check, so the loop ends. A
    // confirmation that did not pass through that button is checked here and, when refused, shows
    // the error and opens the dialog again with the row marked. Any other result ends the loop.
    for (;;) {
        form->FChecked = false;
        confirmed = Seams::ExecModal(&dialog) == 6;
        if (!confirmed || form->FChecked)
            break;
        // Closed as confirmed without its button (the modal seam): checked here.
        const QString refused = form->CheckValues();
        if (refused.isEmpty())
            break;
        Seams::ShowError(refused);
    }
    if (confirmed) {
        // Only a confirmed dialog rebuilds the caller's list; a cancelled one leaves it as it was.
        form->GetFieldMsgList(FQueryFieldMsgList);
        if (callback)
            PostDeferred(nullptr, 0, 0, 0, callback);
    }
    return confirmed;
}

void TFmQuery::GetFieldMsgList(TQueryFieldMsgList& AFieldMsgList) { collectConditions(AFieldMsgList, nullptr); }

void TFmQuery::collectConditions(TQueryFieldMsgList& AFieldMsgList, QList<int>* Rows)
{
    ClearPointerTList<TQueryFieldMsg>(AFieldMsgList);
    if (Rows)
        Rows->clear();
    // Every data row in grid order; a row whose caption is no longer declared is skipped.
    for (int row = GridFixedRows(GrdCondition); row <= GridLastDataRow(GrdCondition); ++row) {
        int at = -1;
        if (!FieldDefineList->Find(GrdCondition->Cells(ColCaption, row), at))
            continue;
        const auto* define = static_cast<const TQueryFieldDefine*>(FieldDefineList->GetObject(at));
        // A number keeps no blank a soft keyboard may have added.
        const QString value = isTextType(define->ValueType) ? GrdCondition->Cells(ColValue, row)
                                                            : GrdCondition->Cells(ColValue, row).trimmed();
        // An empty text is a valid text condition; any other field needs a value.
        if (value.isEmpty() && !isTextType(define->ValueType))
            continue;
        const QString logic = GrdCondition->Cells(ColLogic, row) == kAnd ? QStringLiteral("and") : QStringLiteral("or");
        AFieldMsgList.append(new TQueryFieldMsg(FieldDefineList->Get(at), *define, GrdCondition->Cells(ColOpen, row),
                                                OperatorToSQL(GrdCondition->Cells(ColOperator, row)),
                                                GrdCondition->Cells(ColClose, row), logic, value));
        // Rows[i] is the grid row of message i; CheckValues uses it to map a bracket fault back to
        // a row.
        if (Rows)
            Rows->append(row);
    }
}

void TFmQuery::GridLeftCellClick(int ACol, int ARow)
{
    // Header taps and taps below the last row are ignored.
    if (ARow < GridFixedRows(GridLeft) || ARow > GridLastDataRow(GridLeft))
        return;
    const qint64 now = Clock ? Clock() : NowMilliseconds();
    // With taps at 1000 and 1400 the second is ignored; a tap at 1500 is acted on, as 1500 < 1500
    // is false. Only taps acted on move the last time, and it moves even when the caption has no
    // definition.
    if (now < i64GridLeft_LastClick + DoubleTapMs)
        return;  // the second tap of a double tap adds nothing
    i64GridLeft_LastClick = now;
    const QString caption = GridLeft->Cells(ACol, ARow);
    const TQueryFieldDefine* define = FindFieldDefine(caption);
    if (!define)
        return;
    // The new row goes after the last data row; text fields start with the "similar" operator, the
    // others with "=", and the value editor opens at once.
    const int row = GridLastDataRow(GrdCondition) + 1;
    GrdCondition->InsertRow(row);
    GrdCondition->SetCells(ColCaption, row, caption);
    GrdCondition->SetCells(ColOperator, row,
                           isTextType(define->ValueType) ? QStringLiteral("类似") : QStringLiteral("="));
    addValueButton(row);
    GrdCondition->SetCells(ColLogic, row, kAnd);
    GrdCondition->EditCell(ColValue, row);
}

void TFmQuery::GrdConditionGetCellReadOnly(int ACol, int ARow, bool& AReadOnly)
{
    // Other columns keep the read-only state the grid gave them.
    if (ACol != ColOperator)
        return;
    // An area condition always becomes a list of shops: its operator is fixed.
    const TQueryFieldDefine* define = FindFieldDefine(GrdCondition->Cells(ColCaption, ARow));
    if (define && isAreaDictionary(define->DictName))
        AReadOnly = true;
}

void TFmQuery::GrdCondition_BtnOnClick(QObject* Sender)
{
    auto* button = qobject_cast<QWidget*>(Sender);
    // The grid is asked rather than Tag, since rows above may have been deleted since the button
    // was made.
    const int row = GrdCondition->RowOfControl(button);
    if (row < 0)
        return;
    const TQueryFieldDefine* define = FindFieldDefine(GrdCondition->Cells(ColCaption, row));
    if (!define || define->DictName.isEmpty())
        return;
    // FPicking is true only while PickFromDictionary runs; the scope guard clears it on any
    // return. A callback during the call looks the row up again from the button, and one arriving
    // later uses the row saved here.
    iGrdCondition_Row = row;
    FPickButton = button;
    FPicking = true;
    const auto done = qScopeGuard([this] { FPicking = false; });
    PickFromDictionary(define->DictName, [this](int value) { GrdCondition_BtnAfterClick(value); });
}

void TFmQuery::GrdCondition_BtnAfterClick(int value)
{
    // Rows may have gone while the picker was open: follow the button to its row; when the
    // button went with its row, the value has nowhere to go.
    if (FPicking)
        iGrdCondition_Row = FPickButton ? GrdCondition->RowOfControl(FPickButton) : -1;
    // A deleted button gives -1, so the value is dropped.
    if (iGrdCondition_Row < GridFixedRows(GrdCondition) || iGrdCondition_Row > GridLastDataRow(GrdCondition))
        return;
    // The picked code is written as a decimal integer.
    GrdCondition->SetCells(ColValue, iGrdCondition_Row, QString::number(value));
}

QString TFmQuery::CheckValues()
{
    // An earlier mark is cleared first, so at most one row is marked.
    FMarkedRow = -1;
    auto mark = [this](int row, const QString& value) {
        FMarkedRow = row;
        FMarkedValue = value;
        FMarkedBrackets = GrdCondition->Cells(ColOpen, row) + GrdCondition->Cells(ColClose, row);
        // Shown, not opened: an open editor would be closed by the message and unmark the row.
        GrdCondition->View()->clearSelection();
        GrdCondition->View()->scrollTo(GrdCondition->IndexOf(ColValue, row));
        GrdCondition->View()->viewport()->update();
    };
    for (int row = GridFixedRows(GrdCondition); row <= GridLastDataRow(GrdCondition); ++row) {
        const QString caption = GrdCondition->Cells(ColCaption, row);
        const TQueryFieldDefine* define = FindFieldDefine(caption);
        // Undeclared fields, text fields and date fields have no number to check.
        if (!define || isTextType(define->ValueType) || isDateType(define->ValueType))
            continue;
        const QString value = GrdCondition->Cells(ColValue, row).trimmed();
        // Empty: the row is left out, as before.
        if (value.isEmpty() || TQueryConditions::IsDecimalNumber(value))
            continue;
        // The first row that is not a number stops the scan and is the one reported.
        mark(row, value);
        return QStringLiteral("%1：“%2”不是有效的数字，请修改或删除这一行。").arg(caption, value);
    }
    // The brackets of the rows that will be kept: one closed too many would end the bracket
    // the page puts around the conditions, and what the page adds after it (the shop a user
    // may see) would no longer hold for all of them.
    TQueryFieldMsgList kept;
    QList<int> rows;
    // The rows GetFieldMsgList would keep are the ones checked, so the brackets of dropped rows do
    // not count; the temporary records are freed right after.
    collectConditions(kept, &rows);
    const TBracketFault fault = FindBracketFault(QList<const TQueryFieldMsg*>(kept.cbegin(), kept.cend()));
    ClearPointerTList<TQueryFieldMsg>(kept);
    if (fault.Index >= 0) {
        // The fault's index points into the kept list; the row number shown counts from the first
        // data row, so with one header row grid row 3 shows as 3.
        const int row = rows.at(fault.Index);
        mark(row, GrdCondition->Cells(ColValue, row).trimmed());
        const int shown = row - GridFixedRows(GrdCondition) + 1;
        return fault.ExtraClose ? QStringLiteral("第 %1 行多了一个“)”，请修改。").arg(shown)
                                : QStringLiteral("第 %1 行的“(”没有配对的“)”，请修改。").arg(shown);
    }
    // Repaints so an earlier mark's fill disappears once everything passes.
    GrdCondition->View()->viewport()->update();
    return QString();
}

void TFmQuery::btnOKClick()
{
    // Closes any open editor first so the last typed value is in its cell before the check reads
    // it.
    commitOpenEditor(GrdCondition);
    const QString refused = CheckValues();
    if (!refused.isEmpty()) {
        Seams::ShowError(refused);
        return;
    }
    // Tells Query's loop that the values were already checked.
    FChecked = true;
    btnOK->ModalResult = 6;
    CloseModal(this, 6);
}

// Any result other than 6 makes Query return false without touching the list.
void TFmQuery::btnCancelClick() { CloseModal(this, 2); }

void TFmQuery::btnClearClick() { SetGridDataRowCount(GrdCondition, 0); }

void TFmQuery::btnDelOneClick()
{
    // -1 when no data row is selected; then nothing is deleted.
    const int row = GridSelectedDataRow(GrdCondition);
    if (row == -1)
        return;
    GrdCondition->DeleteRow(row);
}

// A double tap on a condition deletes the selected row.
void TFmQuery::GrdConditionDblClick() { btnDelOneClick(); }
