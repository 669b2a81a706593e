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
    double fTotal = 0;
    TIntList* dict = nullptr;
};

// Integer and floating-point field types (wide DECIMALs included) count as numbers; Largeint and
// AutoInc do not.
bool IsNumericFieldType(TFieldType t, bool& IsFloat);

// Fills a report grid: defined columns in display order (hidden ones dropped), then the fields
// without definition, row numbers, formatted cells, dictionary names and the footer totals.
// ColumnFields (may be null) receives the field name of every grid column, item 0 empty.
void ShowDataSetInGrid(TDataSet* DataSet, TStringGrid* Grid, TStringPointerList* FieldDefs,
                       TStringPointerList* ColumnFields, TStringPointerList* DictList);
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
