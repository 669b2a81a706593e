#include "UMXTJ.h"

#include "ChineseUi.h"
#include "Config.h"
#include "DBGateway.h"
#include "Exception.h"
#include "Grid.h"
#include "OfflineCache.h"
#include "PictureButton.h"
#include "PointerLists.h"
#include "PostQueue.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "SqlFormat.h"
#include "TextSize.h"
#include "Toast.h"
#include "UChart.h"
#include "UExport.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UMXTJProgress.h"
#include "UQuery.h"
#include "UStringPointerList.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <cmath>
#include <map>
#include <memory>

// In the middle of what shows of the grid, `top` below its top, as wide as its text needs.
static void placeGridNote(QLabel* label, const TStringGrid* grid, int top)
{
    const int most = qMax(200, grid->width() - 40);
    const QFontMetrics fm(label->font());
    int longest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    const int w = qMin(most, longest + 40);  // the padding and border of the style sheet
    label->resize(w, label->heightForWidth(w));
    label->move(qMax(0, (grid->width() - label->width()) / 2), top);
    label->raise();
}

const QString TMXTJ::RightsSQL =
    QStringLiteral("select * from BackgroundUserPower t1 where t1.FEmplID=%0:d and t1.FModuleID=%1:d ");
const QString ModuleCaptionSQL = QStringLiteral("select FName from Module where FID=%d");

TModuleHost& ModuleHost()
{
    static TModuleHost host;
    // A report that could not use the read replica ran on the primary: said once, as a note.
    static const bool noticed = [] {
        SetReportFallbackNotice([] { ShowToast(host.Toast, kReportFallbackMessage); });
        return true;
    }();
    Q_UNUSED(noticed);
    return host;
}

namespace {
std::map<int, TModulePageFactory>& factories()
{
    static std::map<int, TModulePageFactory> f;
    return f;
}

QDate today() { return Seams::Now().date(); }

// Every control a finger taps is at least 40 px in its smaller dimension.
constexpr int kTitleHeight = 44;
constexpr int kConditionLineHeight = 40;
constexpr int kOfflineBannerHeight = 36;
// Rows are tapped to select, edit and drill: 40 at 标准 is about 38 on the 1280 x 700 window.
constexpr int kGridRowHeight = 40;

// Blue like a link; grey while held (a query is running).
const QString kClickableLabelStyle = QStringLiteral("QLabel { color: #0000FF; } QLabel:disabled { color: #A0A0A0; }");
}  // namespace

void RegisterModulePage(int ModuleID, TModulePageFactory factory) { factories()[ModuleID] = std::move(factory); }

TMXTJ::TMXTJ(QWidget* AOwner) : QObject(AOwner), m_owner(AOwner)
{
    setObjectName(QStringLiteral("ModulePage"));
    FResponsiveQuery = Config().ResponsiveQueries;
}

TMXTJ::~TMXTJ()
{
    // A copy of this page's rows may still be written behind it.
    WaitForBackgroundStores();
    // Views beyond the buttons' (a drill-down's detail) have lists too.
    for (int i = 0; i < MaxLists; ++i) {
        ClearPointerList<TFieldData>(ListFieldDefine[i]);
        delete ListFieldDefine[i];
        delete ListFieldFinally[i];
        delete ListDict[i];  // the dictionaries themselves are shared
    }
    for (TQuery*& q : UniQuerys) {
        delete q;
        q = nullptr;
    }
    ClearPointerTList(FQueryFieldMsgList);
}

void TMXTJ::Init(int ModuleID)
{
    FModuleID = ModuleID;
    QWidget* page = m_owner;
    page->installEventFilter(this);

    PanelTitle = new QWidget(page);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setFixedHeight(kTitleHeight);

    StringGrid1 = new TStringGrid(page);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->SetRowSelect(true);
    StringGrid1->SetFixedRows(1);
    StringGrid1->SetFooterRows(1);
    StringGrid1->SetFixedCols(1);
    SetGridDataRowCount(StringGrid1, 0);
    StringGrid1->View()->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->SetColWidths(0, 40);  // the corner above the row numbers is tapped too
    StringGrid1->OnGetCellLayout = [this](int c, int r, TGridCellLayout& l, int s) {
        StringGrid1_GetCellLayout(c, r, l, s);
    };
    StringGrid1->SetSortable(true);
    StringGrid1->SetCellRanges(true);
    // The captions are tapped to sort.
    StringGrid1->SetHeaderRowHeight(40);
    StringGrid1->SetDefaultRowHeight(kGridRowHeight);
    StringGrid1->SetTextScale(TextScale());
    connect(TextSizeNotifier(), &TTextSizeNotifier::Changed, this, [this] {
        StringGrid1->SetTextScale(TextScale());
        layoutPage();
    });
    connect(StringGrid1, &TStringGrid::CellDoubleClicked, this, [this](int, int row) {
        if (CanDrillDown(row))
            Seams::Guard([&] { DrillDown(row); });
    });
    StringGrid1->OnCellMenu = [this](QMenu* menu, int row) {
        if (!CanDrillDown(row))
            return;
        // Run once the menu is gone: the drill waits for its rows with events running, while
        // the menu's release is still being delivered inside the zoom view, whose item for the
        // menu goes with the menu.
        QAction* drill = menu->addAction(QStringLiteral("查看明细"), this, [this, row] {
            QTimer::singleShot(0, this, [this, row] {
                if (CanDrillDown(row))
                    Seams::Guard([&] { DrillDown(row); });
            });
        });
        drill->setObjectName(QStringLiteral("actDrill"));
    };

    const int titleH = kTitleHeight;
    auto label = [&](const char* name, const QString& text, int x, int y, int px) {
        auto* l = new QLabel(text, page);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setFont(PixelFont(l->font(), px));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    lblClose = label("lblClose", QStringLiteral("X"), 1, 1, 20);
    lblClose->setGeometry(1, 1, 40, titleH - 2);  // a fingertip, not the mark's own size
    lblClose->setAlignment(Qt::AlignCenter);
    lblClose->setStyleSheet(kClickableLabelStyle);
    lblClose->setCursor(Qt::PointingHandCursor);
    lblClose->installEventFilter(this);

    lblMXStartDate = label("lblMXStartDate", QStringLiteral("起始时间"), 41, 12, 14);
    dtpMXStartDate = new QDateEdit(PanelTitle);
    dtpMXStartDate->setObjectName(QStringLiteral("dtpMXStartDate"));
    lblMXEndDate = label("lblMXEndDate", QStringLiteral("截止时间"), 221, 12, 14);
    dtpMXEndDate = new QDateEdit(PanelTitle);
    dtpMXEndDate->setObjectName(QStringLiteral("dtpMXEndDate"));
    int x = 101;
    for (QDateEdit* d : {dtpMXStartDate, dtpMXEndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        MakeFingerCalendar(d);
        d->setGeometry(x, 2, 116, titleH - 4);
        d->setDate(FDefYesterday ? Seams::Now().addDays(-1).date() : today());
        x = 281;
    }

    LabelQueryCondition = label("LabelQueryCondition", QStringLiteral(" 条件 "), 386, 1, 20);
    LabelQueryCondition->setGeometry(406, 1, 60, titleH - 2);
    LabelQueryCondition->setStyleSheet(kClickableLabelStyle);
    LabelQueryCondition->setCursor(Qt::PointingHandCursor);
    LabelQueryCondition->installEventFilter(this);

    LabelConditionLine = new QLabel(page);
    LabelConditionLine->setObjectName(QStringLiteral("LabelConditionLine"));
    LabelConditionLine->setTextFormat(Qt::PlainText);  // condition values are names
    LabelConditionLine->setFont(PixelFont(LabelConditionLine->font(), 15));
    LabelConditionLine->setStyleSheet(QStringLiteral(
        "QLabel { color: #1A3A6B; background: #EEF3FA; border-bottom: 1px solid #C8D4E6; padding: 0 8px; }"
        "QLabel:disabled { color: #A0A0A0; }"));
    LabelConditionLine->setCursor(Qt::PointingHandCursor);
    LabelConditionLine->installEventFilter(this);
    for (QDateEdit* d : {dtpMXStartDate, dtpMXEndDate})
        connect(d, &QDateEdit::dateChanged, this, [this] { layoutPage(); });

    LoadPopedomState();

    struct ButtonSpec {
        TPictureButton** button;
        const char* name;
        const char* text;
        const char* image;
        int right;
        void (TMXTJ::*handler)(QObject*);
    };
    const ButtonSpec specs[] = {
        {&btnMXQuery, "btnMXQuery", "查询", "Query", 0, &TMXTJ::btnMXQuery_Click},
        {&btnAdd, "btnAdd", "添加", "Add", 1, &TMXTJ::btnAdd_Click},
        {&btnModify, "btnModify", "修改", "Modify", 3, &TMXTJ::btnModify_Click},
        {&btnDel, "btnDel", "删除", "Del", 2, &TMXTJ::btnDel_Click},
    };
    int left = 471;
    for (const ButtonSpec& s : specs) {
        auto* b = new TPictureButton(QString::fromUtf8(s.text), page);
        b->setObjectName(QLatin1String(s.name));
        b->setProperty("style", QStringLiteral("colorbuttonstyle"));
        if (ModuleHost().Images) {
            const QIcon icon = ModuleHost().Images->value(QLatin1String(s.image));
            if (!icon.isNull())
                b->setIcon(icon);
        }
        b->setGeometry(left, 1, 90, titleH - 2);
        const bool visible = FFunArry[s.right] && HasAction(s.right);
        b->setVisible(visible);
        if (visible)
            left = b->x() + b->width() + 10;
        auto handler = s.handler;
        connect(b, &QPushButton::clicked, this, [this, b, handler] {
            Seams::Guard([&] {
                // Offline rows are a copy: nothing may be written from them.
                if (FOffline && handler != &TMXTJ::btnMXQuery_Click)
                    throw Exception(QStringLiteral("离线数据不能修改，请在网络恢复后重新查询。"));
                (this->*handler)(b);
            });
        });
        *s.button = b;
    }
    btnQueryCancel = new TPictureButton(QStringLiteral("取消"), page);
    btnQueryCancel->setObjectName(QStringLiteral("btnQueryCancel"));
    btnQueryCancel->setProperty("style", QStringLiteral("colorbuttonstyle"));
    if (ModuleHost().Images) {
        const QIcon icon = ModuleHost().Images->value(QStringLiteral("Cancel"));
        if (!icon.isNull())
            btnQueryCancel->setIcon(icon);
    }
    btnQueryCancel->setGeometry(btnMXQuery->geometry());
    btnQueryCancel->hide();
    connect(btnQueryCancel, &QPushButton::clicked, this,
            [this] { Seams::Guard([this] { btnQueryCancel_Click(btnQueryCancel); }); });
    bool charts = false;
    for (int i = 0; i < CurChildTableCount && i < MaxLists; ++i) {
        TChartSpec spec;
        charts = charts || ChartOfView(i, spec);
    }
    if (charts) {
        // Beside the export button's place; shown once a view with a chart has rows.
        btnChart = new TPictureButton(QStringLiteral("图表"), page);
        btnChart->setObjectName(QStringLiteral("btnChart"));
        btnChart->setProperty("style", QStringLiteral("colorbuttonstyle"));
        btnChart->setGeometry(980, 1, 90, titleH - 2);
        btnChart->hide();
        connect(btnChart, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnChart_Click(btnChart); }); });
    }
    buildFindAndTotals();
    // Beside the chart's place; shown once there are rows, to users with the export right.
    btnExport = new TPictureButton(QStringLiteral("导出"), page);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setProperty("style", QStringLiteral("colorbuttonstyle"));
    btnExport->setGeometry(1080, 1, 90, titleH - 2);
    btnExport->hide();
    connect(btnExport, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnExport_Click(btnExport); }); });
    layoutPage();

    // Once the module button's click is over: hide the main toast and open the editor.
    PostDeferred(LabelQueryCondition, 0, 0, 0, this, &TMXTJ::Sync_LabelQueryCondition_Click);
}

void TMXTJ::layoutTitleStrip(int height)
{
    const int was = m_titleHeight > 0 ? m_titleHeight : kTitleHeight;
    m_titleHeight = height;
    if (was == height)
        return;
    const auto place = [&](QWidget* w, int stripTop) {
        const QRect r = w->geometry();
        const int inset = r.top() - stripTop;
        if (inset < 0 || r.bottom() - stripTop >= was)
            return;
        if (r.height() == was - 2 * inset)  // spans the strip: grows with it
            w->setGeometry(r.x(), stripTop + inset, r.width(), height - 2 * inset);
        else  // a caption: stays centred
            w->move(r.x(), stripTop + (height - r.height()) / 2);
    };
    for (QWidget* w : m_owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != PanelTitle && w != StringGrid1 && w != PanelFind && w != LabelConditionLine && w != LabelOffline &&
            w != LabelSelection && w->parentWidget() == m_owner && w->y() < was)
            place(w, 0);
    for (QWidget* w : PanelTitle->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        place(w, 0);
    if (PanelFind)
        for (QWidget* w : PanelFind->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            place(w, 0);
}

void TMXTJ::layoutPage()
{
    const int w = m_owner->width();
    const int titleH = ScaledLength(kTitleHeight);
    layoutTitleStrip(titleH);
    PanelTitle->setFixedHeight(titleH);
    PanelTitle->setGeometry(0, 0, w, titleH);
    int top = titleH;
    int bottom = m_owner->height();
    if (LabelConditionLine) {
        const int lineH = ScaledLength(kConditionLineHeight);
        LabelConditionLine->setGeometry(0, top, w, lineH);
        updateConditionLine();
        if (m_conditionLineWhole)
            LabelConditionLine->resize(w, qMax(lineH, LabelConditionLine->heightForWidth(w) + 8));
        top += LabelConditionLine->height();
    }
    if (PanelNote && !PanelNote->isHidden()) {
        PanelNote->setGeometry(0, top, w, PanelNote->height());
        top += PanelNote->height();
    }
    if (LabelOffline && !LabelOffline->isHidden()) {
        LabelOffline->setGeometry(0, top, w, kOfflineBannerHeight);
        top += kOfflineBannerHeight;
    }
    if (PanelFind && !PanelFind->isHidden()) {
        PanelFind->setGeometry(0, top, w, titleH);
        top += titleH;
    }
    if (LabelSelection && !LabelSelection->isHidden()) {
        bottom -= 22;
        LabelSelection->setGeometry(0, bottom, w, 22);
    }
    StringGrid1->setGeometry(0, top, w, qMax(0, bottom - top));
    // The notes over the grid stay in its middle (a turned handheld, say).
    updateViewStale();
    updateEmptyState();
}

bool TMXTJ::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::Resize) {
        layoutPage();
    } else if (watched == EditFind && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseFind();
        return true;
    } else if ((watched == lblClose || watched == LabelQueryCondition || watched == LabelConditionLine) &&
               !static_cast<QWidget*>(watched)->isEnabled()) {
        // Held while a query runs: the editor and the close mark would use or free what it uses.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            return true;
    } else if (event->type() == QEvent::MouseButtonPress &&
               (watched == lblClose || watched == LabelQueryCondition || watched == LabelConditionLine)) {
        // A label ignores presses; taken here, the release comes back to it (inside the zoom
        // view's proxy too, which hands the release only to the widget that took the press).
        event->accept();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblClose) {
            Seams::Guard([&] { lblClose_Click(); });
            return true;
        }
        if (watched == LabelQueryCondition) {
            Seams::Guard([&] { LabelQueryCondition_Click(LabelQueryCondition); });
            return true;
        }
        if (watched == LabelConditionLine) {
            Seams::Guard([&] { conditionLine_Click(); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMXTJ::LoadPopedomState()
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = FormatTemplate(RightsSQL, {UserID, FModuleID});
    OpenQuery(q.get());
    std::fill(std::begin(FFunArry), std::end(FFunArry), false);
    if (q->Eof())
        return;
    static const char* const columns[12] = {"FQueryRit",        "FAddRit",   "FDelRit",     "FModifyRit",
                                            "FPrintPreviewRit", "FPrintRit", "FCheckRit",   "FBatchReturnRit",
                                            "FEduceRit",        "FSendRit",  "FInPriceRit", "FOtherRit"};
    for (int i = 0; i < 12; ++i)
        FFunArry[i] = q->FieldByName(QLatin1String(columns[i])).AsBoolean();
}

void TMXTJ::WatchViewButtons()
{
    for (int i = 0; i < CurChildTableCount && i < MaxLists; ++i)
        if (QRadioButton* r = RadioButtons[i]) {
            connect(r, &QRadioButton::toggled, this, [this] { updateViewStale(); });
            // The whole height of the strip takes the tap, with a mark a finger can see.
            r->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 20px; height: 20px; }"));
            r->adjustSize();
            r->setGeometry(r->x(), 1, r->width(), (m_titleHeight > 0 ? m_titleHeight : kTitleHeight) - 2);
        }
}

QLabel* TMXTJ::gridNote(QLabel*& label, const char* name)
{
    if (!label) {
        label = new QLabel(StringGrid1);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(PixelFont(label->font(), 18));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral(
            "QLabel { background: #FFF4C2; color: #6B4E00; border: 1px solid #E0C060; padding: 8px 16px; }"));
    }
    return label;
}

void TMXTJ::updateViewStale()
{
    UpdatePageNote();
    const bool stale = FShownTable >= 0 && ((CurChildTableCount > 1 && GetCurrTableIndex() != FShownTable) ||
                                            (!m_drill && m_shownOptions != ViewOptions()));
    if (!stale && !LabelViewStale)
        return;
    QLabel* note = gridNote(LabelViewStale, "LabelViewStale");
    if (stale) {
        note->setText(QStringLiteral("视图已切换，请点“查询”"));
        placeGridNote(note, StringGrid1, StringGrid1->HeaderRowHeight() + 12);
    }
    note->setVisible(stale);
}

void TMXTJ::updateEmptyState()
{
    const bool empty = FShownTable >= 0 && StringGrid1->StoredDataRowCount() == 0;
    if (!empty && !LabelEmpty)
        return;
    QLabel* note = gridNote(LabelEmpty, "LabelEmpty");
    if (empty) {
        const QString scope = QueryScopeText(FShownQuery);
        note->setText(scope.isEmpty() ? QStringLiteral("无数据") : QStringLiteral("无数据\n") + scope);
        // Below where the view switch note would stand.
        placeGridNote(note, StringGrid1, qMax(StringGrid1->HeaderRowHeight() + 72, StringGrid1->height() / 3));
    }
    note->setVisible(empty);
}

TQuerySnapshot TMXTJ::snapshotNow(int t, const QDateTime& queryTime)
{
    TQuerySnapshot snapshot;
    snapshot.Module = moduleCaption();
    if (CurChildTableCount > 1 && t < MaxLists && RadioButtons[t])
        snapshot.View = RadioButtons[t]->text();
    if (!dtpMXStartDate->isHidden())
        snapshot.StartDate = dtpMXStartDate->date();
    if (!dtpMXEndDate->isHidden())
        snapshot.EndDate = dtpMXEndDate->date();
    const TQueryFieldsDeclaration declaration = Declaration();
    snapshot.Conditions = ConditionsText(FQueryFieldMsgList, &declaration);
    snapshot.QueryTime = queryTime;
    return snapshot;
}

void TMXTJ::updateConditionLine()
{
    if (!LabelConditionLine)
        return;
    // The figures on screen were filtered by what their query ran with, not by later edits.
    const TQuerySnapshot s = FShownTable >= 0 ? FShownQuery : snapshotNow(GetCurrTableIndex(), QDateTime());
    QString text = QueryScopeText(s);
    if (s.Conditions.isEmpty())
        text += text.isEmpty() ? QStringLiteral("无条件") : QStringLiteral(" · 无条件");
    text = QStringLiteral("条件：") + text;
    // Shop and supplier names come from the database: a tool tip would take them for markup.
    LabelConditionLine->setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    LabelConditionLine->setProperty("fullText", text);
    if (m_conditionLineWhole) {
        LabelConditionLine->setWordWrap(true);
        LabelConditionLine->setText(text);
        return;
    }
    LabelConditionLine->setWordWrap(false);
    const QFontMetrics fm(LabelConditionLine->font());
    const int room = qMax(0, LabelConditionLine->width() - 16);  // the style sheet's padding
    LabelConditionLine->setText(fm.elidedText(text, Qt::ElideRight, room));
}

void TMXTJ::conditionLine_Click()
{
    if (!m_conditionLineWhole && LabelConditionLine->text() != LabelConditionLine->property("fullText").toString()) {
        m_conditionLineWhole = true;
        layoutPage();
        return;
    }
    m_conditionLineWhole = false;
    layoutPage();
    LabelQueryCondition_Click(LabelConditionLine);
}

int TMXTJ::GetCurrTableIndex()
{
    if (FForcedTable >= 0)
        return FForcedTable;
    for (int i = 0; i < CurChildTableCount && i < MaxLists; ++i)
        if (RadioButtons[i] && RadioButtons[i]->isChecked())
            return i;
    return 0;
}

QString TMXTJ::InitSQLList(QString& GridName)
{
    GridName = QStringLiteral("GrdMain");
    return QString();
}

void TMXTJ::SelectTable(TStringPointerList*) {}
bool TMXTJ::ChartOfView(int, TChartSpec&) { return false; }
TRatioColumns TMXTJ::RatioColumns(int) const { return {}; }

bool TMXTJ::HasAction(int Right) const { return Right == 0; }
void TMXTJ::btnAdd_Click(QObject*) {}
void TMXTJ::btnModify_Click(QObject*) {}
void TMXTJ::btnDel_Click(QObject*) {}

QString TMXTJ::QueryWhereSQL(const QString& ATypeID)
{
    return TQueryConditions::GetWhereSQL(FQueryFieldMsgList, ATypeID, QString());
}

QString TMXTJ::GetStartDateText()
{
    QDate d = dtpMXStartDate->date();
    if (MaxQueryMonths > 0) {
        const QDate now = today();
        const QDate limit = now.addDays(1 - now.day()).addMonths(-MaxQueryMonths);
        if (limit > d) {
            d = limit;
            dtpMXStartDate->setDate(d);
        }
    }
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00");
}

QString TMXTJ::GetEndDateText()
{
    return dtpMXEndDate->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59.999");
}

TQueryFieldsDeclaration TMXTJ::Declaration() const
{
    return {FQueryType, FQueryFieldsNames, FQueryFieldsCaption, FQueryFieldsValueType, FQueryFieldsSQLList};
}

QString TMXTJ::moduleCaption() const
{
    if (const QVariant whole = m_owner->property("Caption"); whole.isValid())
        return whole.toString().trimmed();
    if (QTabWidget* tabs = ModuleHost().TabControl; tabs && tabs->indexOf(m_owner) >= 0)
        return tabs->tabText(tabs->indexOf(m_owner)).trimmed();
    return QString();
}

void TMXTJ::hideToast()
{
    if (ModuleHost().Toast)
        ModuleHost().Toast->hide();
}

void TMXTJ::btnMXQuery_Click(QObject*)
{
    if (m_run)
        return;  // one query at a time
    // The checked view; a drill-down is left once its rows are in, and stays if none came.
    const int drilled = FForcedTable;
    FForcedTable = -1;
    QPointer<TMXTJ> self(this);
    const bool done = runQuery(true);
    if (!self)
        return;
    if (!done) {
        FForcedTable = drilled;
        return;
    }
    if (m_drill) {
        m_drill.reset();
        showDrillStrip(false);
    }
}

bool TMXTJ::runQuery(bool keepFind)
{
    auto restore = [this] {
        hideToast();
        btnMXQuery->setText(QStringLiteral("查询"));
        btnMXQuery->setEnabled(true);
    };
    btnMXQuery->setEnabled(false);
    ShowToast(ModuleHost().Toast, QStringLiteral("查询中..."));
    btnMXQuery->setText(QStringLiteral("查询中..."));
    QApplication::processEvents();
    QPointer<TMXTJ> self(this);
    int t = 0;
    QString gridName, statement;
    // The read replica when it serves, else the primary (with a note once the query is done).
    TReportRoute route(true);
    try {
        const QDateTime queryTime = Seams::Now();
        t = GetCurrTableIndex();
        // Made before the server is reached: when it cannot be, the result kept for exactly this
        // statement shows instead.
        statement = InitSQLList(gridName);
        // Taken after the statement is made: the start date may have been moved to the limit.
        const TQuerySnapshot snapshot = snapshotNow(t, queryTime);
        QPoint scroll(-1, -1);
        if (FResponsiveQuery) {
            // Into a new query: the view's query and the rows on screen stay as they are until
            // the new rows are in, so a cancelled or failed query leaves the page as it was.
            std::unique_ptr<TQuery> q(CreateQuery());
            // The user can stop it: configured so, it runs as long as it takes.
            if (Config().QueryTimeoutSeconds == 0)
                q->CommandTimeout = 0;
            q->SQL = statement;
            // The connection serves the statement until its last row: what the rows need to
            // show while they arrive is loaded first.
            if (ShowsRowsWhileArriving(t))
                prepareViewLists(t, gridName);
            const bool done = openResponsive(q.get(), t, &scroll);
            if (!self)
                return false;
            if (!done) {
                // What the user asked for: a short note, no error box.
                restore();
                ShowToast(ModuleHost().Toast, QStringLiteral("已取消查询"));
                return false;
            }
            delete UniQuerys[t];
            UniQuerys[t] = q.release();
        } else {
            if (UniQuerys[t]) {
                UniQuerys[t]->Close();
                UniQuerys[t]->Connection = GetConnection();
            } else {
                UniQuerys[t] = CreateQuery();
            }
            UniQuerys[t]->CommandTimeout = CommandTimeoutSeconds();
            UniQuerys[t]->SQL = statement;
            OpenQuery(UniQuerys[t]);
        }
        DataSets[t] = UniQuerys[t];
        prepareViewLists(t, gridName);
        SelectTable(ListDict[t]);
        ShowDataSetInGrid(DataSets[t], StringGrid1, ListFieldDefine[t], ListFieldFinally[t], ListDict[t],
                          RatioColumns(t));
        // New rows come in the query's order; an open find keeps finding in them.
        if (keepFind && PanelFind && !PanelFind->isHidden())
            applyFind();
        // A new result opens at its first row, not where the previous one was scrolled to; rows
        // that showed while they arrived stay where the user scrolled them.
        if (scroll.y() >= 0 && !StringGrid1->Filtered()) {
            StringGrid1->View()->doItemsLayout();
            StringGrid1->View()->horizontalScrollBar()->setValue(scroll.x());
            StringGrid1->View()->verticalScrollBar()->setValue(scroll.y());
        } else {
            StringGrid1->View()->scrollToTop();
        }
        FShownTable = t;
        m_shownOptions = ViewOptions();
        FShownQuery = snapshot;
        m_shownKey = offlineKey(t, gridName, statement);
        m_conditionLineWhole = false;
        setOffline(false);
        setDataDelay(route.LagSeconds());
        layoutPage();
        updateViewStale();
        updateEmptyState();
        updateChartButton();
        updateExportButton();
        KeepShownResult();
    } catch (const Exception& e) {
        if (!self)
            return false;  // the page was closed while its query ran
        QString note;
        if (!statement.isEmpty() && showKeptResult(e.Message, t, offlineKey(t, gridName, statement), note)) {
            restore();
            return true;
        }
        restore();
        // A report slower than the time-out: the user can ask for less.
        const auto* timeout = dynamic_cast<const TQueryTimeout*>(&e);
        const QString message = timeout ? ReportTimeoutText(timeout->Seconds) : e.Message;
        if (message.isEmpty())
            PostDeferred(nullptr, 0, 0, 0, this, &TMXTJ::Sync_QueryCondition);
        else
            Seams::ShowError(note.isEmpty() ? message : message + QStringLiteral("\r\n") + note);
        return false;
    } catch (const std::bad_alloc&) {
        if (!self)
            return false;
        restore();
        Seams::ShowError(QStringLiteral("结果太大，内存不足。请缩小日期范围或条件后重试。"));
        return false;
    } catch (const std::exception& e) {
        // Not one of ours (a library's): the button comes back all the same.
        if (!self)
            return false;
        restore();
        Seams::ShowError(QStringLiteral("查询出错：%1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    restore();
    return true;
}

void TMXTJ::prepareViewLists(int t, const QString& gridName)
{
    if (!ListFieldDefine[t]) {
        // Kept only once loaded: a failed load is tried again at the next query.
        auto defs = std::make_unique<TStringPointerList>();
        try {
            LoadModuleFields(defs.get(), FModuleID, gridName);
        } catch (...) {
            ClearPointerList<TFieldData>(defs.get());
            throw;
        }
        ListFieldDefine[t] = defs.release();
    }
    if (!ListFieldFinally[t]) {
        ListFieldFinally[t] = new TStringPointerList();
        ListFieldFinally[t]->SetDuplicates(dupAccept);
    }
    if (!ListDict[t])
        ListDict[t] = new TStringPointerList();
}

bool TMXTJ::openResponsive(TQuery* query, int table, QPoint* scroll)
{
    // While the statement runs only the grid and "取消" take input here; the rest of the page
    // and the other tabs (their buttons use the database, which serves one query) wait.
    QList<QPointer<QWidget>> held;
    for (QWidget* w : m_owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != StringGrid1 && w != btnQueryCancel && w->isEnabled()) {
            w->setEnabled(false);
            held << w;
        }
    QList<QPointer<QWidget>> heldTabs;
    if (QTabWidget* tabs = ModuleHost().TabControl)
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) != m_owner && tabs->isTabEnabled(i)) {
                heldTabs << tabs->widget(i);
                tabs->setTabEnabled(i, false);
            }
    btnQueryCancel->setGeometry(btnMXQuery->geometry());
    btnQueryCancel->setEnabled(true);
    btnQueryCancel->show();
    btnQueryCancel->raise();
    btnMXQuery->hide();

    // Until the grid is filled: how long it has run and what has arrived, ticking.
    if (LabelViewStale)
        LabelViewStale->hide();
    if (LabelEmpty)
        LabelEmpty->hide();
    QLabel* progress = gridNote(LabelProgress, "LabelProgress");
    QElapsedTimer clock;
    clock.start();
    TArrivingRows arriving(this, query, table);
    auto showProgress = [this, progress, query, &clock, &arriving] {
        // Tenths, so the text moves at every tick: whole seconds lag a tick behind and can look stuck.
        const QString seconds = QString::number(clock.elapsed() / 1000.0, 'f', 1);
        const QString rows = QLocale(QLocale::Chinese).toString(query->RowsReceived());
        if (arriving.Shown()) {
            // One line under the rows on screen, clear of the first ones.
            progress->setText(QStringLiteral("已接收 %1 行 · %2 秒 · 点“取消”可停止").arg(rows, seconds));
            placeGridNote(progress, StringGrid1, 0);
            progress->move(progress->x(),
                           qMax(0, StringGrid1->height() - StringGrid1->DefaultRowHeight() - progress->height() - 24));
        } else {
            QString text = QStringLiteral("查询中… %1 秒").arg(seconds);
            if (query->RowsReceived() > 0)
                text += QStringLiteral(" · 已接收 %1 行").arg(rows);
            progress->setText(text + QStringLiteral("\n点“取消”可停止"));
            placeGridNote(progress, StringGrid1, StringGrid1->HeaderRowHeight() + 12);
        }
        progress->show();
    };
    arriving.OnShown = showProgress;
    showProgress();
    QTimer tick;
    tick.setInterval(250);
    connect(&tick, &QTimer::timeout, this, showProgress);
    tick.start();

    QPointer<TMXTJ> self(this);
    auto release = [&] {
        tick.stop();
        // The other tabs come back even when this page has gone meanwhile.
        if (QTabWidget* tabs = ModuleHost().TabControl)
            for (const QPointer<QWidget>& w : heldTabs)
                if (w && tabs->indexOf(w) >= 0)
                    tabs->setTabEnabled(tabs->indexOf(w), true);
        if (!self)
            return;
        m_run = nullptr;
        LabelProgress->hide();
        updateViewStale();
        updateEmptyState();
        btnQueryCancel->hide();
        btnMXQuery->show();
        for (const QPointer<QWidget>& w : held)
            if (w)
                w->setEnabled(true);
    };
    TResponsiveRun run;
    m_run = &run;
    bool done = false;
    try {
        done = run.Open(query);
    } catch (...) {
        arriving.Restore();
        release();
        throw;
    }
    if (done)
        *scroll = arriving.Finish();
    else
        arriving.Restore();
    release();
    return done;
}

void TMXTJ::btnQueryCancel_Click(QObject*)
{
    if (!m_run)
        return;
    m_run->Cancel();
    btnQueryCancel->setEnabled(false);  // until the server has stopped the statement
}

void TMXTJ::LabelQueryCondition_Click(QObject*)
{
    // A drill-down holds the page's conditions aside while its rows come in.
    if (m_drillSwapped)
        return;
    if (!FQueryFieldsNames.trimmed().isEmpty()) {
        if (bFirstReadQuery) {
            if (!TQueryConditions::ReadQuerySetting(FModuleID, FQueryFieldMsgList, Declaration()))
                ShowToast(ModuleHost().Toast, QStringLiteral("保存的查询条件括号不配对，已不再使用，请重新设置条件"));
            bFirstReadQuery = false;
            layoutPage();
        }
        QPointer<TMXTJ> self(this);
        TFmQuery::Query(FQueryType, FQueryFieldsNames, FQueryFieldsCaption, FQueryFieldsValueType, FQueryFieldsSQLList,
                        FQueryFieldMsgList, [self](QObject* s, int m, qintptr w, qintptr l) {
                            if (self)
                                self->AfterQueryCondition(s, m, w, l);
                        });
    } else if (FUseToolBarQuery) {
        btnMXQuery_Click(nullptr);
    }
}

void TMXTJ::AfterQueryCondition(QObject*, int, qintptr, qintptr)
{
    TQueryConditions::WriteQuerySetting(FModuleID, FQueryFieldMsgList);
    layoutPage();
    if (FUseToolBarQuery)
        btnMXQuery_Click(nullptr);
    else
        ShowToast(ModuleHost().Toast, QStringLiteral(" 请点击“查询”等 "));
}

void TMXTJ::Sync_LabelQueryCondition_Click(QObject*, int, qintptr, qintptr)
{
    hideToast();
    LabelQueryCondition_Click(LabelQueryCondition);
}

void TMXTJ::Sync_QueryCondition(QObject*, int, qintptr, qintptr) { LabelQueryCondition_Click(nullptr); }

void TMXTJ::lblClose_Click() { PostDeferred(nullptr, 0, 0, qintptr(this), this, &TMXTJ::Sync_Close); }

void TMXTJ::Sync_Close(QObject*, int, qintptr, qintptr)
{
    QTabWidget* tabs = ModuleHost().TabControl;
    if (!tabs)
        return;
    const int i = tabs->indexOf(m_owner);
    if (i < 0)
        return;
    QWidget* page = m_owner;
    tabs->removeTab(i);
    delete page;  // the page, this object and the controls go with it; nothing may follow
}

void TMXTJ::StringGrid1_GetCellLayout(int, int ARow, TGridCellLayout& ALayout, int ACellState)
{
    // The footer keeps the grid's own colour: banded, it would look like a filtered row.
    if (ARow < StringGrid1->FixedRows() || ARow >= StringGrid1->RowCount() - StringGrid1->FooterRows() ||
        (ACellState & (gcsSelected | gcsFocused)))
        return;
    ALayout.Fill = QColor::fromRgba(ARow % 2 ? 0xFFFFFFFF : 0xFFFFE4E1);
}

bool OpenModule(int ModuleID)
{
    QTabWidget* tabs = ModuleHost().TabControl;
    if (!tabs)
        throw Exception(QStringLiteral("No tab control for module pages"));
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->property("Tag").toInt() == ModuleID) {
            tabs->setCurrentIndex(i);
            return false;
        }
    }
    // The page is built before it joins the tab control: children added to a widget already
    // on screen would stay hidden. Made before the caption is read: a page may begin reads of
    // its own meanwhile.
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("TabModule%1").arg(ModuleID));
    page->setProperty("Tag", ModuleID);
    page->resize(tabs->currentWidget() ? tabs->currentWidget()->size() : tabs->size());
    auto it = factories().find(ModuleID);
    TMXTJ* module = it != factories().end() ? it->second(page.get()) : new TMXTJ(page.get());
    const QString caption = QueryString(FormatTemplate(ModuleCaptionSQL, {ModuleID}));
    module->Init(ModuleID);
    module->WatchViewButtons();
    page->setProperty("Caption", caption);
    const int tab = tabs->addTab(page.release(), TabCaption(caption));
    tabs->setTabToolTip(tab, Qt::convertFromPlainText(caption));  // a name from the database
    tabs->setCurrentIndex(tab);
    return true;
}

QString TabCaption(const QString& Caption)
{
    // "各店销售计划-每日各商品" and "各店销售计划-统计" would both end in "各店销售计…" where
    // the bar cuts them: the part after the dash goes first.
    const int dash = int(Caption.indexOf(QLatin1Char('-')));
    if (dash <= 0 || dash >= Caption.size() - 1)
        return Caption;
    const QString group = Caption.left(dash).trimmed();
    const QString part = Caption.mid(dash + 1).trimmed();
    if (group.isEmpty() || part.isEmpty())
        return Caption;
    return part + QStringLiteral("·") + group;
}
