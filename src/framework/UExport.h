#pragma once
// Saving a report grid as the user sees it (captions, formatted cells, names, footer) to a CSV or
// an XLSX file, headed by what the query was run with, and the dialog that asks where to.
#include "UFormZoom.h"
#include "UQueryCondition.h"

#include <QDateTime>
#include <QPair>
#include <QPointer>
#include <QVector>
#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;
class TDataSet;
class TPictureButton;
class TStringGrid;
class TStringPointerList;

// What a query ran with, taken when it ran, for the header block of its export.
struct TQuerySnapshot {
    QString Module;  // the tab's caption
    QString View;    // the view button's text; empty on a page with one view
    QDate StartDate;
    QDate EndDate;
    QString Conditions;  // ConditionsText of the page's conditions
    QDateTime QueryTime;
};

// The conditions as the user built them in the editor: brackets, caption, shown operator, value,
// and the logic word ("而且", "或者") between two conditions. Empty for no condition. With the
// page's declaration, a code picked from a dictionary this run has read carries its name
// ("销售门店 = 1003.中山路店").
QString ConditionsText(const TQueryFieldMsgList& List, const TQueryFieldsDeclaration* Declaration = nullptr);

// The dates and conditions a query ran with on one line ("2026-12-09 至 2026-12-16 · 销售门店 = 1003");
// empty when it had neither.
QString QueryScopeText(const TQuerySnapshot& Snapshot);

// The header block: label and text per line.
QVector<QPair<QString, QString>> ExportHeaderLines(const TQuerySnapshot& Snapshot);

enum class TExportKind { Text, Integer, Float };

// How one grid column is written: figures as numbers (in an XLSX file), everything else as text.
struct TExportColumn {
    int GridCol = -1;
    TExportKind Kind = TExportKind::Text;
    int Decimals = 0;
    bool Percent = false;
};

// Kinds of the columns of a bound view: the row numbers and integer fields as integers,
// floating-point fields with their decimals (or as percentages), dictionary and text columns as
// text. ColumnFields names the field of each grid column (item 0 empty); when it is empty the
// grid holds the raw fields from column 1.
QVector<TExportColumn> ExportColumnsOfView(const TStringGrid* Grid, TDataSet* DataSet, TStringPointerList* ColumnFields,
                                           TStringPointerList* FieldDefs, TStringPointerList* Dicts);

// A grid's rows as it displays them, read through its view: shown columns in their shown order,
// data rows in their shown order (a sorted or filtering view is followed, hidden rows left out),
// then the footer row when there is one.
class TExportTable {
public:
    // Kinds: per grid column; columns not listed are text.
    TExportTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds);

    int ColumnCount() const { return int(FColumns.size()); }
    const TExportColumn& Column(int i) const { return FColumns[i]; }
    QString Caption(int i) const;
    int RowCount() const { return int(FRows.size()); }
    QString Cell(int i, int row) const;
    bool HasFooter() const { return FFooter; }
    QString FooterCell(int i) const;
    int ColumnWidth(int i) const;
    // The find text that keeps the shown rows; empty when every row shows.
    QString FilterText() const { return FFilter; }

private:
    QPointer<const TStringGrid> FGrid;
    QVector<TExportColumn> FColumns;
    QVector<int> FRows;  // rows of the view's model, in the order shown
    bool FFooter = false;
    QString FFilter;
};

enum class TExportFormat { Csv, Xlsx };

struct TExportResult {
    enum Status { Done, Cancelled, Failed };
    Status Result = Failed;
    QString Message;  // why it failed
};

// Told how many data rows are written; returns false to stop (nothing is left behind then).
using TExportProgress = std::function<bool(int Done, int Total)>;

// More data rows than this show a progress window that can cancel the export.
constexpr int ExportProgressRows = 20000;

// Writes Table under the header block to Path: CSV as UTF-8 with a byte order mark, fields
// quoted where needed, CR LF line ends; XLSX with figures as numbers in their column's format
// and everything else as text. The file is written beside Path under a temporary name and takes
// its name only when complete, replacing an older file of that name.
TExportResult ExportTable(const TExportTable& Table, const TQuerySnapshot& Snapshot, TExportFormat Format,
                          const QString& Path, const TExportProgress& Progress = nullptr);

// The export dialog: format, folder and file name; "确定" writes the file.
class TFmExport : public TFormZoom {
    Q_OBJECT
public:
    explicit TFmExport(QWidget* parent = nullptr);
    ~TFmExport() override;

    QLabel* LabelTitle;
    QLabel* LabelRows;
    QLabel* LabelFormat;
    QRadioButton* rbXlsx;
    QRadioButton* rbCsv;
    QLabel* LabelFolder;
    QLineEdit* EditFolder;
    TPictureButton* btnBrowse;
    QLabel* LabelFileName;
    QLineEdit* EditFileName;
    QLabel* LabelExt;
    QLabel* LabelError;
    TPictureButton* btnOK;
    TPictureButton* btnCancel;

    // What to write; fills the title, the row count and the default folder and name.
    void SetTable(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot);
    TExportFormat Format() const;
    // The file "确定" writes: folder, name and the format's extension.
    QString TargetPath() const;
    // The file written, once "确定" succeeded.
    QString WrittenPath() const { return FWritten; }

    void btnOKClick();
    void btnBrowseClick();

private:
    void formatChanged();
    // The typed file name without blanks around it and without the format's extension.
    QString typedName() const;
    QPointer<const TStringGrid> FGrid;
    QVector<TExportColumn> FKinds;
    TQuerySnapshot FSnapshot;
    QString FWritten;
};

// The default file name of an export: module, view and the query's time, without the extension.
QString DefaultExportName(const TQuerySnapshot& Snapshot);

// Shows the export dialog for a grid through the modal seam; the file written, or empty.
QString ShowExport(const TStringGrid* Grid, const QVector<TExportColumn>& Kinds, const TQuerySnapshot& Snapshot);
