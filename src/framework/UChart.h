#pragma once
// Bar charts of what a report grid shows, and the window that draws them.
#include "UFormZoom.h"

#include <QPair>
#include <QStringList>
#include <QVector>
#include <functional>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class TDataSet;
class TPictureButton;
class TStringGrid;
class TStringPointerList;

// A figure as a grid cell shows it: "1234.5", "1,234.50", "-3", "12.50%" (read as 12.5, in
// percent units). False for text and for an empty cell.
bool ParseChartNumber(const QString& text, double& value);

// What a page says about the chart of one of its views.
struct TChartSpec {
    QString GroupField;  // the categories; empty: the view's first text or dictionary column
    // Fields drawn side by side (planned, done); empty: one series, any figure of the view.
    QVector<QPair<QString, QString>> Pairs;
};

// A grid column of a bound view as the chart sees it.
struct TChartColumn {
    int Col = -1;
    QString Field;
    QString Caption;
    bool Number = false;      // a numeric result field without dictionary
    bool Dictionary = false;  // codes shown as names
    bool Key = false;         // a number that names something (shop number, row number)
    bool Percent = false;
    bool Summed = false;  // the footer adds the column up
};

// The columns of the view the grid shows: ColumnFields names the field of every grid column
// (item 0 empty), FieldDefs and Dicts are the view's definitions and dictionaries.
QVector<TChartColumn> ChartColumns(const TStringGrid* Grid, TDataSet* DataSet, TStringPointerList* ColumnFields,
                                   TStringPointerList* FieldDefs, TStringPointerList* Dicts);
// The category column: the named field, else the first text or dictionary column; -1 if none.
int ChartGroupColumn(const QVector<TChartColumn>& Columns, const QString& Field);

// One entry of the chart's picker: the grid columns drawn as series side by side.
struct TChartChoice {
    QString Caption;
    QVector<int> Columns;
    QStringList SeriesNames;
    bool Additive = true;  // the rest of a long list may be summed into "其他"
    bool Percent = false;
};

// The picker's entries for a view: its figures (keys left out), or the pairs the page names.
// Default receives the first amount-like entry.
QVector<TChartChoice> ChartChoices(const QVector<TChartColumn>& Columns, const TChartSpec& Spec, int& Default);

// The bars to draw: categories from the top down, one value per category and series.
struct TChartData {
    QString Title;
    QStringList Categories;
    QStringList SeriesNames;
    QVector<QVector<double>> Values;
    bool Percent = false;
    QString Note;              // what was left out, when a list was too long
    int OtherIndex = -1;       // the category that sums the rest ("其他"), if any
    QString NoteWithoutOther;  // the note when that category is left out
    int LabelChars = 14;       // longer category names are shortened
};

// More groups than this show as the largest ones (and "其他" for the rest of an additive figure).
constexpr int ChartTopN = 20;
extern const QString ChartOtherCategory;

// The data rows of the grid as shown (cells read with Cells(col, row)): categories from
// GroupCol, values from the choice's columns. Up to TopN rows keep the grid's order; a longer
// list keeps the TopN largest, largest first.
TChartData ChartFromGrid(const TStringGrid* Grid, int GroupCol, const TChartChoice& Choice, int TopN = ChartTopN);

// Category names as axis labels: long ones shortened with an ellipsis, all distinct (an axis
// merges equal labels).
QStringList ChartCategoryLabels(const QStringList& Names, int MaxChars = 14);

// The chart window: a title, the picker of figures, a close button and the chart.
class TFmChart : public TFormZoom {
    Q_OBJECT
public:
    explicit TFmChart(QWidget* parent = nullptr);
    ~TFmChart() override;

    QLabel* LabelTitle;
    QLabel* LabelSeries;
    QComboBox* cbChartSeries;
    TPictureButton* btnChartClose;
    QChartView* ChartView1;
    QLabel* LabelNote;
    // "含“其他”": unticked, the sum of the rest is left out so the largest bars are not dwarfed.
    QCheckBox* cbOther;

    // The picker's entries; Build makes the data of an entry (run now and on every pick).
    void SetChoices(const QVector<TChartChoice>& Choices, int Current, std::function<TChartData(int)> Build);
    void ShowData(const TChartData& Data);
    const TChartData& Data() const { return FData; }
    QChart* Chart() const;

private:
    std::function<TChartData(int)> FBuild;
    TChartData FData;
};

// Shows the chart window modally through the modal seam.
void ShowChart(const QVector<TChartChoice>& Choices, int Current, const std::function<TChartData(int)>& Build);
