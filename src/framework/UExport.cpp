/*
 * Turns the report grid into a file. ExportHeaderLines builds the header from a query snapshot:
 * the report name, its dates, its conditions as ConditionsText writes them, and the query time.
 * ExportColumnsOfView decides for each grid column whether it is written as an integer, a float
 * with some number of decimals, a percent or text. TExportTable takes the grid's visible columns
 * in on-screen order and its visible rows. TFmExport asks for the format, folder and file name,
 * checks them, asks before replacing a file, shows progress for long tables and passes all of it
 * to ExportTable. ShowExport runs that dialog modally and returns the path written, or an empty
 * string.
 */
#include "UExport.h"
#include "AtomicFile.h"

#include "DataSet.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubFunc.h"
#include "Seams.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "UZoomDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// ---- header block and conditions

QString ConditionsText(const TQueryFieldMsgList& List, const TQueryFieldsDeclaration* Declaration)
{
    // Maps a field caption to its dictionary name, so that a condition on a dictionary field can
    // show the name as well as the code; it stays empty when there is no declaration or
    // BuildFieldDefines fails.
    QHash<QString, QString> dicts;  // caption -> dictionary name
    if (Declaration) {
        TQueryFieldDeclaredList fields;
        if (Declaration->BuildFieldDefines(fields))
            for (const TQueryFieldDeclared& f : fields)
                if (!f.Define.DictName.isEmpty())
                    dicts.insert(f.Caption, f.Define.DictName);
    }
    // A value that trims to an integer on a dictionary field becomes "code.name", so " 12" with
    // name N gives "12.N"; text, an unknown code or a code with no name keeps the value exactly as
    // typed.
    auto value = [&](const TQueryFieldMsg& m) {
        const QString dict = dicts.value(m.Caption.trimmed());
        int code = 0;
        if (dict.isEmpty() || !TryStrToInt(m.Value.trimmed(), code))
            return m.Value;
        const QString name = LoadedDictionaryName(dict, code);
        return name.isEmpty() ? m.Value : m.Value.trimmed() + QLatin1Char('.') + name;
    };
    QString out;
    // The joining word comes from the previous condition's Logic, since each condition's Logic
    // says how it links to the one after it; null entries are skipped and so neither print nor
    // link.
    const TQueryFieldMsg* prev = nullptr;
    for (const TQueryFieldMsg* m : List) {
        if (!m)
            continue;
        if (prev)
            out += prev->Logic.trimmed().compare(QLatin1String("or"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral(" 或者 ")
                       : QStringLiteral(" 而且 ");
        // Brackets are written as stored, so nesting follows the user's own grouping and the
        // operator shows as SQLToOperator renders it.
        out += m->BracketOpen + m->Caption.trimmed() + QLatin1Char(' ') + TQueryConditions::SQLToOperator(m->Operator) +
               QLatin1Char(' ') + value(*m) + m->BracketClose;
        prev = m;
    }
    return out;
}

namespace {
// The query's dates as the header and the empty-result note show them: "a 至 b", one date, or empty.
QString datesText(const TQuerySnapshot& s)
{
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // Both dates valid gives "a 至 b"; only one valid gives that date alone; neither gives an empty
    // string.
    if (s.StartDate.isValid() && s.EndDate.isValid())
        return s.StartDate.toString(iso) + QStringLiteral(" 至 ") + s.EndDate.toString(iso);
    if (s.StartDate.isValid() || s.EndDate.isValid())
        return (s.StartDate.isValid() ? s.StartDate : s.EndDate).toString(iso);
    return QString();
}
}  // namespace

QString QueryScopeText(const TQuerySnapshot& s)
{
    QStringList parts{datesText(s), s.Conditions};
    // Empty parts are dropped, so no dangling separator is left behind; with no dates and no
    // conditions the result is empty.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QVector<QPair<QString, QString>> ExportHeaderLines(const TQuerySnapshot& s)
{
    QVector<QPair<QString, QString>> lines;
    // The report line always comes first: SetTable reads lines.first() for the dialog title.
    lines.append({QStringLiteral("报表"), s.View.isEmpty() ? s.Module : s.Module + QStringLiteral(" · ") + s.View});
    // The label is "日期范围" only when both ends are valid; with a single date it is "日期", and with
    // no date the line is left out.
    if (const QString dates = datesText(s); !dates.isEmpty())
        lines.append(
            {s.StartDate.isValid() && s.EndDate.isValid() ? QStringLiteral("日期范围") : QStringLiteral("日期"),
             dates});
    // Shown as "无" when there are no conditions, so this line is always present.
    lines.append({QStringLiteral("查询条件"), s.Conditions.isEmpty() ? QStringLiteral("无") : s.Conditions});
    lines.append({QStringLiteral("查询时间"), s.QueryTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    return lines;
}

// ---- columns

QVector<TExportColumn> ExportColumnsOfView(const TStringGrid* Grid, TDataSet* DataSet, TStringPointerList* ColumnFields,
                                           TStringPointerList* FieldDefs, TStringPointerList* Dicts)
{
    QVector<TExportColumn> out;
    if (!Grid)
        return out;
    // Grid column 0 holds row numbers. It is added whenever the grid has fixed columns, even when
    // there is no dataset.
    if (Grid->FixedCols() > 0)
        out.append({0, TExportKind::Integer, 0, false});  // row numbers
    if (!DataSet)
        return out;
    // With field names beyond the empty item 0, grid column c maps to ColumnFields[c]; otherwise
    // it maps to dataset field c - 1. Columns whose field is not found are left out here, so
    // TExportTable writes them as text.
    const bool named = ColumnFields && ColumnFields->Count() > 1;
    for (int c = 1; c < Grid->ColCount(); ++c) {
        const QString field = named ? (c < ColumnFields->Count() ? ColumnFields->Get(c) : QString())
                                    : (c - 1 < DataSet->FieldCount() ? DataSet->FieldName(c - 1) : QString());
        const int f = field.isEmpty() ? -1 : DataSet->FindField(field);
        if (f < 0)
            continue;
        TExportColumn col;
        col.GridCol = c;
        // Dictionary columns keep the default kind only when fields are named, because only then
        // does the grid show names instead of raw codes.
        if (Dicts && Dicts->IndexOf(field) >= 0 && named) {
            out.append(col);  // names, or number and name
            continue;
        }
        const TFieldType t = DataSet->FieldType(f);
        bool isFloat = false;
        if (IsNumericFieldType(t, isFloat)) {
            col.Kind = isFloat ? TExportKind::Float : TExportKind::Integer;
            // Decimals -1 means unbounded: an unnamed float has no field definition to give it a
            // precision.
            if (isFloat && !named) {
                col.Decimals = -1;  // shown as the server sent it, so written with all its decimals
            } else if (isFloat) {
                const int d = FieldDefs ? FieldDefs->IndexOf(field) : -1;
                const auto* def = d >= 0 ? static_cast<const TFieldData*>(FieldDefs->GetObject(d)) : nullptr;
                // The precision comes from DecLen, clamped at 0, and falls back to 2 without a
                // definition. A percent column loses two places, so DecLen 4 gives 2 and DecLen 1
                // gives 0.
                col.Decimals = def ? qMax(def->DecLen, 0) : 2;
                col.Percent = def && def->ShowPercent;
                if (col.Percent)
                    col.Decimals = qMax(col.Decimals - 2, 0);
            }
        } else if (t == TFieldType::ftLargeint || t == TFieldType::ftAutoInc) {
            col.Kind = TExportKind::Integer;
        }
        out.append(col);
    }
    return out;
}

// ---- the grid as displayed

TExportTable::TExportTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds) : FGrid(Grid)
{
    if (!Grid)
        return;
    // Columns missing from Kinds get a default TExportColumn with only GridCol set.
    auto kindOf = [&](int gridCol) {
        for (const TExportColumn& k : Kinds)
            if (k.GridCol == gridCol)
                return k;
        TExportColumn text;
        text.GridCol = gridCol;
        return text;
    };
    const QTableView* view = Grid->View();
    // The row-number column is exported only when the grid has fixed columns and its vertical
    // header is visible.
    if (Grid->FixedCols() > 0 && !view->verticalHeader()->isHidden())
        FColumns.append(kindOf(0));
    const QHeaderView* header = view->horizontalHeader();
    // Walking visual positions and mapping each to its logical index makes the export follow the
    // user's column order and skip hidden sections; adding FixedCols turns a model column into a
    // grid column.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical >= 0 && !header->isSectionHidden(logical))
            FColumns.append(kindOf(logical + Grid->FixedCols()));
    }
    const QAbstractItemModel* model = view->model();
    const int rows = model ? model->rowCount() : 0;
    FRows.reserve(rows);
    // FRows keeps the model indexes of the rows not hidden, and Cell maps its row argument through
    // it, so rows the filter hides are never exported.
    for (int r = 0; r < rows; ++r)
        if (!view->isRowHidden(r))
            FRows.append(r);
    // The footer counts only when it is shown and there is at least one data row.
    FFooter = Grid->FooterShown() && Grid->DataRowCount() > 0;
    if (Grid->Filtered())
        FFilter = Grid->FilterText();
}

QString TExportTable::Caption(int i) const
{
    // Captions come from grid row 0, so a grid without fixed rows has none. A blank caption over
    // the row-number column becomes "序号".
    if (!FGrid || FGrid->FixedRows() == 0)
        return QString();
    const QString text = FGrid->Cells(FColumns[i].GridCol, 0);
    if (text.trimmed().isEmpty() && FColumns[i].GridCol == 0 && FGrid->FixedCols() > 0)
        return QStringLiteral("序号");
    return text;
}

QString TExportTable::Cell(int i, int row) const
{
    if (!FGrid)
        return QString();
    const QAbstractItemModel* model = FGrid->View()->model();
    const int r = FRows[row];
    const int col = FColumns[i].GridCol;
    // Fixed columns are read from the vertical header's text; the others from the model at col -
    // FixedCols, as they are displayed.
    if (col < FGrid->FixedCols())
        return model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
    return model->index(r, col - FGrid->FixedCols()).data(Qt::DisplayRole).toString();
}

QString TExportTable::FooterCell(int i) const
{
    if (!FGrid || !FFooter)
        return QString();
    // The footer is the grid's last row.
    return FGrid->Cells(FColumns[i].GridCol, FGrid->RowCount() - 1);
}

int TExportTable::ColumnWidth(int i) const
{
    // Widths are the on-screen section sizes in pixels; 64 is used only when there is no grid.
    if (!FGrid)
        return 64;
    const int col = FColumns[i].GridCol;
    if (col < FGrid->FixedCols())
        return FGrid->View()->verticalHeader()->width();
    return FGrid->View()->horizontalHeader()->sectionSize(col - FGrid->FixedCols());
}

// ---- the dialog

namespace {
QFont formFont(int px, bool bold = false)
{
    QFont f = PixelFont(QFont(), px);
    f.setBold(bold);
    return f;
}

// Remembered for the next export of this run.
QString& lastFolder()
{
    // Static locals last only for this process and are not saved anywhere else.
    static QString folder;
    return folder;
}
bool& lastWasCsv()
{
    static bool csv = false;
    return csv;
}

const QString kBadNameChars = QStringLiteral("\\/:*?\"<>|");

// Each character of kBadNameChars and each control character below 0x20 becomes '_', then the
// result is trimmed, so "a/b " gives "a_b". btnOKClick rejects any name this would change.
QString cleanFileName(const QString& name)
{
    QString out;
    for (const QChar ch : name)
        out += kBadNameChars.contains(ch) || ch.unicode() < 0x20 ? QLatin1Char('_') : ch;
    return out.trimmed();
}
}  // namespace

QString DefaultExportName(const TQuerySnapshot& Snapshot)
{
    // With every part present this gives "Module-View-yyyyMMdd-HHmmss"; an empty module becomes
    // "报表", and an empty view or an invalid time is left out.
    QString name = Snapshot.Module.trimmed().isEmpty() ? QStringLiteral("报表") : Snapshot.Module.trimmed();
    if (!Snapshot.View.trimmed().isEmpty())
        name += QLatin1Char('-') + Snapshot.View.trimmed();
    if (Snapshot.QueryTime.isValid())
        name += QLatin1Char('-') + Snapshot.QueryTime.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return cleanFileName(name);
}

TFmExport::TFmExport(QWidget* parent) : TFormZoom(parent)
{
    setObjectName(QStringLiteral("FmExport"));
    // A white palette with auto-fill paints the whole form surface; every child below is placed
    // with fixed geometry on ScaledLayout1.
    QPalette white = ScaledLayout1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScaledLayout1->setPalette(white);
    ScaledLayout1->setAutoFillBackground(true);
    ScaledLayout1->setFont(formFont(30));

    auto label = [this](const char* name, const QString& text, const QRect& r, int px) {
        auto* l = new QLabel(text, ScaledLayout1);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(r);
        l->setFont(formFont(px));
        return l;
    };
    LabelTitle = label("LabelTitle", QString(), QRect(40, 20, 1200, 64), 36);
    LabelTitle->setFont(formFont(36, true));
    LabelRows = label("LabelRows", QString(), QRect(40, 88, 1200, 50), 26);
    LabelRows->setStyleSheet(QStringLiteral("color: #555555"));

    LabelFormat = label("LabelFormat", QStringLiteral("格式"), QRect(40, 170, 150, 70), 30);
    rbXlsx = new QRadioButton(QStringLiteral("Excel 工作簿 (.xlsx)"), ScaledLayout1);
    rbXlsx->setObjectName(QStringLiteral("rbXlsx"));
    rbXlsx->setGeometry(200, 170, 480, 70);
    rbCsv = new QRadioButton(QStringLiteral("CSV 文本 (.csv)"), ScaledLayout1);
    rbCsv->setObjectName(QStringLiteral("rbCsv"));
    rbCsv->setGeometry(720, 170, 480, 70);
    for (QRadioButton* r : {rbXlsx, rbCsv}) {
        r->setFont(formFont(30));
        // Indicators a finger can hit on the scaled surface.
        r->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 34px; height: 34px; }"));
    }

    LabelFolder = label("LabelFolder", QStringLiteral("文件夹"), QRect(40, 270, 150, 70), 30);
    EditFolder = new QLineEdit(ScaledLayout1);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->setGeometry(200, 270, 840, 70);
    btnBrowse = new TPictureButton(QStringLiteral("浏览"), ScaledLayout1);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(1060, 270, 180, 70);

    LabelFileName = label("LabelFileName", QStringLiteral("文件名"), QRect(40, 370, 150, 70), 30);
    EditFileName = new QLineEdit(ScaledLayout1);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    EditFileName->setGeometry(200, 370, 840, 70);
    LabelExt = label("LabelExt", QString(), QRect(1060, 370, 180, 70), 30);
    for (QLineEdit* e : {EditFolder, EditFileName})
        e->setFont(formFont(28));

    LabelError = label("LabelError", QString(), QRect(40, 470, 1200, 120), 26);
    LabelError->setWordWrap(true);
    LabelError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelError->setStyleSheet(QStringLiteral("color: #FF0000"));

    btnOK = new TPictureButton(QStringLiteral("确定"), ScaledLayout1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(760, 620, 220, 90);
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnCancel = new TPictureButton(QStringLiteral("取消"), ScaledLayout1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(1020, 620, 220, 90);
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (TPictureButton* b : {btnBrowse, btnOK, btnCancel}) {
        b->setFont(formFont(30));
        b->setAutoDefault(false);
        SetColorButtonStyle(b);
    }

    (lastWasCsv() ? rbCsv : rbXlsx)->setChecked(true);
    formatChanged();
    // Only rbXlsx is connected: the two buttons share a parent and are auto-exclusive, so any
    // change of format toggles rbXlsx.
    connect(rbXlsx, &QRadioButton::toggled, this, [this] { formatChanged(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnOKClick(); }); });
    // Cancel closes with 2. OK closes with 6 only after a successful write, and ShowExport treats
    // only 6 as done.
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseModal(this, 2); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnBrowseClick(); }); });
}

TFmExport::~TFmExport() = default;

void TFmExport::formatChanged()
{
    // LabelExt's text is also the extension that typedName strips and that TargetPath appends.
    LabelExt->setText(Format() == TExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
}

TExportFormat TFmExport::Format() const { return rbCsv->isChecked() ? TExportFormat::Csv : TExportFormat::Xlsx; }

void TFmExport::SetTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot)
{
    // Only the grid pointer is kept; btnOKClick builds a new TExportTable, so the export reflects
    // the grid as it stands when OK is pressed. The table built here serves only for the row
    // count.
    FGrid = Grid;
    FKinds = Kinds;
    FSnapshot = Snapshot;
    const auto lines = ExportHeaderLines(Snapshot);
    LabelTitle->setText(QStringLiteral("导出：") + lines.first().second);
    const int rows = TExportTable(Grid, Kinds).RowCount();
    LabelRows->setText(QStringLiteral("共 %1 行，查询于 %2")
                           .arg(rows)
                           .arg(Snapshot.QueryTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // The Documents folder is used until an export in this run succeeds.
    EditFolder->setText(QDir::toNativeSeparators(lastFolder().isEmpty() ? DocumentsFolder() : lastFolder()));
    EditFileName->setText(DefaultExportName(Snapshot));
    LabelError->clear();
}

QString TFmExport::typedName() const
{
    QString name = EditFileName->text().trimmed();
    // An extension matching the chosen format is stripped, so "r.xlsx" gives "r"; "r.csv" while
    // Excel is chosen stays whole and is written as "r.csv.xlsx".
    if (name.endsWith(LabelExt->text(), Qt::CaseInsensitive))
        name.chop(LabelExt->text().size());
    return name;
}

QString TFmExport::TargetPath() const
{
    // A relative folder is resolved against the current working directory.
    return QDir(QDir::fromNativeSeparators(EditFolder->text().trimmed()))
        .absoluteFilePath(typedName() + LabelExt->text());
}

void TFmExport::btnBrowseClick()
{
    QFileDialog dialog(window(), QStringLiteral("选择文件夹"),
                       QDir::fromNativeSeparators(EditFolder->text().trimmed()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling, or choosing nothing, leaves the folder unchanged.
    if (Seams::ExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    EditFolder->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TFmExport::btnOKClick()
{
    LabelError->clear();
    const QString name = typedName();
    // The checks run in order (name, then folder, then grid), and only the first failure is shown.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || cleanFileName(name) != name) {
        LabelError->setText(QStringLiteral("请填写文件名（不能以“.”开头，也不能含有 \\ / : * ? \" < > |）。"));
        return;
    }
    if (EditFolder->text().trimmed().isEmpty()) {
        LabelError->setText(QStringLiteral("请填写文件夹。"));
        return;
    }
    if (!FGrid) {
        LabelError->setText(QStringLiteral("报表已关闭，没有可导出的内容。"));
        return;
    }
    const QString path = TargetPath();
    // Confirm returns 6 for yes; any other answer returns without writing anything.
    if (QFileInfo::exists(path) &&
        Seams::Confirm(QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(path))) != 6)
        return;

    const TExportTable table(FGrid, FKinds);
    std::unique_ptr<QProgressDialog> progressWindow;
    TExportProgress progress;
    // A progress window appears only above ExportProgressRows; otherwise progress stays empty.
    if (table.RowCount() > ExportProgressRows) {
        progressWindow = std::make_unique<QProgressDialog>(QStringLiteral("正在导出 %1 行……").arg(table.RowCount()),
                                                           QStringLiteral("取消"), 0, table.RowCount(), window());
        progressWindow->setObjectName(QStringLiteral("ExportProgress"));
        progressWindow->setWindowTitle(QStringLiteral("导出"));
        progressWindow->setWindowModality(Qt::WindowModal);
        progressWindow->setMinimumDuration(0);
        progressWindow->setAutoClose(false);
        progressWindow->setAutoReset(false);
        progressWindow->setValue(0);
        QProgressDialog* p = progressWindow.get();
        // processEvents keeps the window painted and lets a cancel register. Returning false
        // reports the cancel, and the label changes once every row has been passed.
        progress = [p](int done, int total) {
            p->setValue(done);
            if (done >= total)
                p->setLabelText(QStringLiteral("正在写入文件……"));
            QApplication::processEvents();
            return !p->wasCanceled();
        };
    }
    // Disabled so that a second click, let through by processEvents, cannot start another export.
    btnOK->setEnabled(false);
    const TExportResult result = ExportTable(table, FSnapshot, Format(), path, progress);
    // The progress window is closed before the result is shown or the dialog closes.
    progressWindow.reset();
    btnOK->setEnabled(true);
    switch (result.Result) {
    case TExportResult::Done:
        // The folder and format are remembered only after a successful write, so a failed or
        // cancelled attempt leaves the next default as it was.
        FWritten = path;
        lastFolder() = QFileInfo(path).absolutePath();
        lastWasCsv() = Format() == TExportFormat::Csv;
        CloseModal(this, 6);
        break;
    case TExportResult::Cancelled:
        LabelError->setText(QStringLiteral("导出已取消，没有写入文件。"));
        break;
    case TExportResult::Failed:
        LabelError->setText(result.Message);
        break;
    }
}

QString ShowExport(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot)
{
    // The dialog owns the form through its parent. SetTable runs after SetForm and before the
    // modal loop, and WrittenPath is read only when the dialog ends with 6.
    TZoomDialog dialog(QStringLiteral("导出"), QSize(800, 464), DialogParent());
    auto* form = new TFmExport(&dialog);
    dialog.SetForm(form);
    form->SetTable(Grid, Kinds, Snapshot);
    if (Seams::ExecModal(&dialog) != 6)
        return QString();
    return form->WrittenPath();
}
