#pragma once
// Turning result sets into grids: the report grid with column definitions, dictionary names and
// footer totals, the plain copy, the in-memory copy, and the small grid and list helpers.
#include "DataSet.h"
#include "UFieldData.h"

class TIntList;
class TStringGrid;
class TStringPointerList;

// A grid column bound to a result field.
struct TXchg {
    int IndexInQuery = -1;
    PFieldData Obj = nullptr;  // null: a field without definition
    bool IsNumber = false;
    bool IsFLoat = false;
    TIntList* dict = nullptr;
};

// A column the statement computes as the ratio of two other fields of the same row (a margin,
// a completion rate): its footer is the ratio of their totals, as a manager reads a total rate.
struct TRatioColumn {
    QString Field;
    QString Numerator;
    QString Denominator;
};
using TRatioColumns = QVector<TRatioColumn>;

// Marks a footer that averages the rows, so it is not read as a total.
extern const QString AverageFooterMark;

// Integer and floating-point field types (wide DECIMALs included) count as numbers; Largeint and
// AutoInc do not.
bool IsNumericFieldType(TFieldType t, bool& IsFloat);

// Fills a report grid: defined columns in display order (hidden ones dropped), then the fields
// without definition, row numbers, formatted cells, dictionary names and the footer totals.
// ColumnFields (may be null) receives the field name of every grid column, item 0 empty.
// Footers of the Ratios' columns are the ratio of the two fields' totals; other averaged
// footers carry AverageFooterMark.
void ShowDataSetInGrid(TDataSet* DataSet, TStringGrid* Grid, TStringPointerList* FieldDefs,
                       TStringPointerList* ColumnFields, TStringPointerList* DictList,
                       const TRatioColumns& Ratios = {});
// The same grid for a result whose rows are still arriving (Rows reads those read so far and
// sees later ones as they come): the footer stays empty, since its count and totals need every
// row. GrowArrivingRows shows the rows read since and returns how many the grid holds.
void ShowArrivingRowsInGrid(TDataSet* Rows, TStringGrid* Grid, TStringPointerList* FieldDefs,
                            TStringPointerList* DictList, const TRatioColumns& Ratios = {});
int GrowArrivingRows(TStringGrid* Grid);
// After an edit: the rows of Fresh (the grid's statement run again, narrowed to the edited keys,
// so it has the same fields) take the place of the bound rows with the same KeyFields values;
// their cells and the footers, of every row and of the rows a find keeps, follow. Returns the
// number of grid rows replaced (0 when the grid is not bound or the fields differ).
int PatchBoundRows(TStringGrid* Grid, const TDataSet& Fresh, const QStringList& KeyFields);
// Plain copy of every field as text; header cells are left to the caller.
void DataSetToGrid(TDataSet* DataSet, TStringGrid* Grid, bool ShowRowNo, bool ReadOnly);
// Structure and rows of Source into Target, in source order.
void CopyDataSetToMemTable(TDataSet* Source, TMemTable* Target);

// A floating-point value as the grid shows it: fixed decimals, or a percentage.
QString FormatGridFloat(double value, int decimals, bool percent);

int GridFixedRows(const TStringGrid* Grid);
int GridLastDataRow(const TStringGrid* Grid);
void SetGridDataRowCount(TStringGrid* Grid, int N);
int GridSelectedDataRow(const TStringGrid* Grid);
