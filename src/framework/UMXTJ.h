#pragma once
// The module page that every report derives from, and the launcher that opens pages as tabs.
#include "Toast.h"
#include "UExport.h"
#include "UGridBinding.h"
#include "UQueryCondition.h"

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVector>
#include <QTabWidget>
#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QTimer;
class QRadioButton;
class QWidget;
class TDataSet;
class TMemTable;
class TPictureButton;
class TQuery;
class TResponsiveRun;
class TStringGrid;
class TStringPointerList;
struct TChartSpec;

// How a summary view drills down: the view that lists the rows behind one of its rows, and
// the condition that narrows it to that row.
struct TDrillSpec {
    int DetailTable = -1;   // the view of the same page that shows the detail
    QString KeyField;       // the summary's result field holding the row's key
    QString Caption;        // the declared condition field the key is tested on, with "="
    QString DetailCaption;  // what the page calls the detail while it shows it
};

// What the main window lends the pages: its tab control, its toast and its pictures.
struct TModuleHost {
    QPointer<QTabWidget> TabControl;
    QPointer<TToast> Toast;
    const QMap<QString, QIcon>* Images = nullptr;
};
TModuleHost& ModuleHost();

class TMXTJ : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxTables = 10;
    static constexpr int MaxLists = 20;
    static constexpr int ExportRight = 8;  // FEduceRit

    // The tab page owns the page and the controls the page creates.
    explicit TMXTJ(QWidget* AOwner);
    ~TMXTJ() override;

    QLabel* lblClose = nullptr;
    QString FMainTableName;
    QString FChildTableName;
    QWidget* PanelTitle = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    TQuery* UniQuerys[MaxTables] = {};
    TMemTable* FDMemTables[MaxTables] = {};
    TDataSet* DataSets[MaxTables] = {};
    QLabel* lblMXStartDate = nullptr;
    QLabel* lblMXEndDate = nullptr;
    QDateEdit* dtpMXStartDate = nullptr;
    QDateEdit* dtpMXEndDate = nullptr;
    int FModuleID = 0;
    bool FDefYesterday = false;
    bool bFirstReadQuery = true;
    bool FUseToolBarQuery = false;
    QString FQueryType;
    QString FQueryFieldsNames;
    QString FQueryFieldsCaption;
    QString FQueryFieldsValueType;
    QString FQueryFieldsSQLList;
    TQueryFieldMsgList FQueryFieldMsgList;
    QLabel* LabelQueryCondition = nullptr;
    // Under the title strip: the dates and conditions the figures on screen were queried with
    // (before the first query, those the next one will use). Elided to one line; a tap on an
    // elided line shows it whole, a tap on a whole line opens the condition editor.
    QLabel* LabelConditionLine = nullptr;
    TPictureButton* btnMXQuery = nullptr;
    TPictureButton* btnAdd = nullptr;
    TPictureButton* btnModify = nullptr;
    TPictureButton* btnDel = nullptr;
    TPictureButton* btnSave = nullptr;
    TPictureButton* btnCancel = nullptr;
    TPictureButton* btnChart = nullptr;  // only on pages with a view that has a chart
    // Finding rows: the button, Ctrl+F, and the bar between the title strip and the grid.
    TPictureButton* btnFind = nullptr;
    QWidget* PanelFind = nullptr;
    QLineEdit* EditFind = nullptr;
    QLabel* LabelFindInfo = nullptr;
    TPictureButton* btnFindClose = nullptr;
    // Count, sum and average of the cells picked, under the grid.
    QLabel* LabelSelection = nullptr;
    TPictureButton* btnExport = nullptr;
    // "取消": stands in btnMXQuery's place while a responsive query runs.
    TPictureButton* btnQueryCancel = nullptr;
    // "查询" keeps the window responsive while the statement runs and offers "取消"
    // (the configuration's ResponsiveQueries); otherwise the statement blocks.
    bool FResponsiveQuery = false;
    int CurChildTableCount = 1;
    TStringPointerList* ListFieldDefine[MaxLists] = {};
    TStringPointerList* ListFieldFinally[MaxLists] = {};
    TStringPointerList* ListDict[MaxLists] = {};
    QRadioButton* RadioButtons[MaxLists] = {};
    // Over the grid while the checked view is not the one whose rows it shows: the view applies
    // at the next query.
    QLabel* LabelViewStale = nullptr;
    // Over the grid when the query brought no rows: "无数据" and the dates and conditions it ran with.
    QLabel* LabelEmpty = nullptr;
    // Over the grid while a responsive query runs: the seconds so far, the rows received, "取消".
    QLabel* LabelProgress = nullptr;
    // Follows the view buttons the page's Init made (OpenModule calls it after Init).
    void WatchViewButtons();
    bool FFunArry[12] = {};
    // A page's own strip under the condition line (what its figures count, a switch of its
    // statement); laid out with the page when set.
    QWidget* PanelNote = nullptr;
    // A page's settings beyond the view that change its statement; a result queried with other
    // ones than those set now is marked like one of another view.
    virtual QString ViewOptions() const { return QString(); }
    // ViewOptions() of the rows on screen; empty before the first result.
    QString ShownOptions() const { return m_shownOptions; }
    bool ResultShown() const { return FShownTable >= 0; }
    // Runs whenever the view or options set or shown may have changed.
    virtual void UpdatePageNote() {}
    // While a drill-down shows: "返回汇总" and the row's key, in the view buttons' place.
    TPictureButton* btnDrillBack = nullptr;
    QLabel* LabelDrill = nullptr;

    // The statement of the current variant; sets GridName to its ModuleField grid name.
    // Raising an error cancels the query: an empty message reopens the condition editor.
    virtual QString InitSQLList(QString& GridName);
    virtual int GetCurrTableIndex();
    // After the variant's query opened, before the grid is filled: register dictionaries,
    // or put another data set into DataSets for the current variant.
    virtual void SelectTable(TStringPointerList* DictList);
    virtual void Init(int ModuleID);
    virtual void LoadPopedomState();
    virtual void LabelQueryCondition_Click(QObject* Sender);
    virtual void btnMXQuery_Click(QObject* Sender);
    virtual void btnAdd_Click(QObject* Sender);
    virtual void btnModify_Click(QObject* Sender);
    virtual void btnDel_Click(QObject* Sender);
    // Whether the page carries out the action of a right (0 query, 1 add, 2 delete, 3 modify):
    // only those buttons are shown, whatever else the rights grant. Query only by default.
    virtual bool HasAction(int Right) const;
    // Whether a view has a chart (summary views do) and how it is drawn; none by default.
    virtual bool ChartOfView(int TableIndex, TChartSpec& Spec);
    // The columns of a view that its statement computes as the ratio of two others; none by default.
    virtual TRatioColumns RatioColumns(int TableIndex) const;
    // Whether a view's rows show in the grid while a responsive query still reads them. Yes by
    // default; a page whose SelectTable rewrites the rows, or registers the dictionaries at a
    // view's first query, says no where the rows would show otherwise than at the end.
    virtual bool ShowsRowsWhileArriving(int TableIndex) const;
    // The dictionaries of a view are registered (SelectTable has run for it).
    bool DictionariesLoaded(int TableIndex) const;
    // The view a summary view drills into and the key it adds; none by default.
    virtual bool DrillOfView(int TableIndex, TDrillSpec& Spec) const;
    // A double tap on a summary row, or "查看明细" in its menu: the detail view runs with the
    // page's dates and conditions and the row's key. The summary is kept as it is on screen.
    void DrillDown(int Row);
    // Whether a row of the grid as it shows now can be drilled into.
    bool CanDrillDown(int Row) const;
    // "返回汇总": the summary as it was left (rows, order, find, scroll), without a new query.
    void btnDrillBack_Click(QObject* Sender);
    bool Drilled() const { return m_drill != nullptr; }
    // The statement a view runs with the page's current dates and conditions, as "查询" makes it.
    QString StatementOfView(int TableIndex, QString& GridName);
    void btnChart_Click(QObject* Sender);
    void btnFind_Click(QObject* Sender);
    void CloseFind();
    // While a dialog about a row is open the find bar keeps the rows it shows (the row must stay
    // where it is); what was typed meanwhile is applied when the last hold ends.
    void HoldFind(bool On);
    // Saves the rows on screen to a file, headed by what their query ran with.
    void btnExport_Click(QObject* Sender);
    void btnQueryCancel_Click(QObject* Sender);
    // The statement run of the query in progress; null when none runs.
    TResponsiveRun* QueryRun() const { return m_run; }

    // Offline: the server could not be reached, and the grid shows the last result kept for the
    // same view and conditions, under the banner LabelOffline; edits are off until a query works.
    // The same banner says how far behind the read replica was when the rows came from one.
    bool Offline() const { return FOffline; }
    QLabel* LabelOffline = nullptr;
    // Keeps the rows on screen as the last result of their view and conditions; pages call it
    // again after an edit patched rows, so the kept copy shows what the grid shows.
    void KeepShownResult();

    QString QueryWhereSQL(const QString& ATypeID);
    QString GetStartDateText();
    QString GetEndDateText();
    TQueryFieldsDeclaration Declaration() const;
    // What the rows on screen were queried with (the export's header, the empty-result note).
    const TQuerySnapshot& ShownQuery() const { return FShownQuery; }
    QWidget* TabPage() const { return m_owner; }

    void StringGrid1_GetCellLayout(int ACol, int ARow, struct TGridCellLayout& ALayout, int ACellState);
    void lblClose_Click();
    void Sync_Close(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam);
    void Sync_LabelQueryCondition_Click(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam);
    void Sync_QueryCondition(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam);
    void AfterQueryCondition(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam);

    // The rights statement: %0:d the user, %1:d the module.
    static const QString RightsSQL;

protected:
    // A page's ViewOptions() changed: the rows on screen may now be of other ones.
    void ViewOptionsChanged() { updateViewStale(); }

public:
signals:
    // Rows of a query still running were painted in the grid: the first screen, then each time
    // the grid grew. Rows: the data rows it holds now.
    void ArrivingRowsShown(int Rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPage();
    // The query flow of "查询"; true when the grid shows the new rows. keepFind: an open find
    // bar finds in them. The page may be gone when it returns.
    bool runQuery(bool keepFind);
    void showDrillStrip(bool On, const QString& KeyText = QString());
    struct TDrillState;
    std::shared_ptr<TDrillState> m_drill;  // the summary kept while a drill-down shows
    bool m_drillSwapped = false;           // the page's conditions set aside for a drill's query
    int FForcedTable = -1;                 // the view shown by a drill-down, whatever button is checked
    void hideToast();
    void updateChartButton();
    void buildFindAndTotals();
    void applyFind();
    void updateFindInfo();
    void updateSelectionTotals();
    // The footer's ratio when the cells are every shown row of a ratio column; empty otherwise.
    QString wholeRatioColumn(const QVector<QPoint>& cells) const;
    QTimer* m_findTimer = nullptr;
    int m_findHolds = 0;
    bool m_findPending = false;
    bool m_totalsPending = false;
    void updateExportButton();
    QString moduleCaption() const;
    // scroll: where the grid was scrolled to when the rows were in, if they showed while they
    // arrived; (-1, -1) otherwise.
    bool openResponsive(TQuery* query, int table, QPoint* scroll);
    TResponsiveRun* m_run = nullptr;
    class TArrivingRows;
    // Loads the column definitions and makes the lists of view t, when it has none yet.
    void prepareViewLists(int t, const QString& gridName);
    int FShownTable = -1;  // the view whose rows the grid holds
    void updateViewStale();
    QString m_shownOptions;  // ViewOptions() of the rows the grid holds
    void updateEmptyState();
    void updateConditionLine();
    void conditionLine_Click();
    // The title strip's controls follow the text size in height: each keeps its inset from the
    // strip's edges at the height the strip was last laid out with.
    void layoutTitleStrip(int height);
    int m_titleHeight = 0;
    TPictureButton* btnFindClear = nullptr;
    bool m_conditionLineWhole = false;  // shown whole after a tap on the elided line
    // What a query started now would run with (view t, time queryTime).
    TQuerySnapshot snapshotNow(int t, const QDateTime& queryTime);
    // A note over the middle of the grid, made on first use.
    QLabel* gridNote(QLabel*& label, const char* name);
    TQuerySnapshot FShownQuery;
    // Offline copies: the key of what the rows on screen were queried with.
    bool FOffline = false;
    QString m_shownKey;
    QString offlineKey(int t, const QString& gridName, const QString& statement) const;
    // After a failed query: shows the kept result under Key when the failure is the server out of
    // reach. Note: why a kept result could not be read, for the error shown instead.
    bool showKeptResult(const QString& error, int t, const QString& key, QString& note);
    void setOffline(bool on, const QDateTime& dataTime = QDateTime());
    // The replica's delay over the grid ("数据延迟 N 秒"); 0 hides it.
    void setDataDelay(int seconds);
    // The banner over the grid (LabelOffline); an empty text hides it.
    void showBanner(const QString& text, const QString& background);
    QWidget* m_owner;
};

// Creates the page of a module number on a new tab page; modules with their own page register it.
using TModulePageFactory = std::function<TMXTJ*(QWidget* owner)>;
void RegisterModulePage(int ModuleID, TModulePageFactory factory);

// Brings an open module's tab to the front (false) or opens a new tab with its page (true).
bool OpenModule(int ModuleID);
// The tab's text for a module caption: "group-part" shows as "part·group", so tabs of one
// group differ at their start; other captions as they are.
QString TabCaption(const QString& Caption);
extern const QString ModuleCaptionSQL;  // %d the module
