/*
 * Compares the daily sales plans of a date range with the sales actually made, grouped by product
 * small type, big type or shop. Each statement is built from two grouped subqueries, a plan half
 * and a sales half, that share the date and condition placeholders; a view's group column fills
 * %3:s in both. Radio buttons and the planned-only box only change what the next query builds, and
 * the note reports which counting applies to the rows shown. A group row drills into the product
 * view, whose statement adds products sold without a plan so that the products' rows add up to the
 * group.
 */
#include "SalePlan_EveryGoodsTJ.h"

#include "PictureButton.h"
#include "PubData.h"
#include "SqlFormat.h"
#include "UChart.h"
#include "UFieldData.h"
#include "UStringPointerList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {
// The two halves, each grouped by %3:s; %4:s narrows the sales half.
const char* const kPlanHalf =
    "(   select %3:s as FID,sum(FPlanNum)as FPlanNum,sum(FPlanNum*c.FOutPrice)as FPlanMoney\r\n"
    "    from SalePlan_EveryGoods a,product c\r\n"
    "    where FDate>='%0:s' and FDate<='%1:s' and a.FProdID=c.FID %2:s\r\n"
    "    group by %3:s\r\n"
    ")";
// Counts only sales lines of out type 6; the conditions and the optional planned-only clause both
// apply to this half.
const char* const kSalesHalf =
    "(   select %3:s as FID,sum(FNum)as FNum,sum(a.FOutMoney)as FOutMoney\r\n"
    "    from stockprodkindout a,product c\r\n"
    "    where FDate>='%0:s' and FDate<='%1:s' and a.FOutTypeID=6 and a.FProdID=c.FID %2:s%4:s\r\n"
    "    group by %3:s\r\n"
    ")";
// FPercent is sold over planned per group: a plan of 200 and sales of 150 give 0.75; a group with
// a plan but no sales gets null sales columns from the left join.
const char* const kPlannedAgainstSold =
    "select t1.FID,t1.FPlanNum,t1.FPlanMoney,t2.FNum,t2.FOutMoney,t2.FNum/t1.FPlanNum as FPercent\r\n"
    "from\r\n";
// Each helper returns a new copy of its half, so a half can appear twice in one statement.
QString planned() { return QString::fromUtf8(kPlanHalf); }
QString sold() { return QString::fromUtf8(kSalesHalf); }
}  // namespace

// Groups come only from the plan half, so a group that sold without any plan has no row here.
const QString TSalePlan_EveryGoodsTJ::PlanStatSQL = QString::fromUtf8(kPlannedAgainstSold) + planned() +
                                                    QStringLiteral("as t1\r\nleft join\r\n") + sold() +
                                                    QStringLiteral("as t2 on t1.FID=t2.FID\r\norder by t1.FID");

// A group's products add up to the group's row: the products sold without a plan are rows too.
const QString TSalePlan_EveryGoodsTJ::PlanStatProductSQL =
    QString::fromUtf8(kPlannedAgainstSold) + planned() + QStringLiteral("as t1\r\nleft join\r\n") + sold() +
    QStringLiteral(
        "as t2 on t1.FID=t2.FID\r\nunion all\r\n"
        "select t2.FID,null,null,t2.FNum,t2.FOutMoney,null\r\nfrom\r\n") +
    sold() + QStringLiteral("as t2\r\nleft join\r\n") + planned() +
    QStringLiteral("as t1 on t1.FID=t2.FID\r\nwhere t1.FID is null\r\norder by FID");

// Uses the sales half's alias a; a sales line counts only when its shop and product have a plan on
// the calendar day of its FDate, with the time dropped by the cast.
const QString TSalePlan_EveryGoodsTJ::PlannedKeysOnly = QStringLiteral(
    " and exists(select 1 from SalePlan_EveryGoods p where p.FStockID=a.FStockID and p.FProdID=a.FProdID and "
    "p.FDate=cast(a.FDate as date))");

// Names FPercent as FNum over FPlanNum, the same quotient the statement computes per row.
const TRatioColumns TSalePlan_EveryGoodsTJ::Ratios = {
    {QStringLiteral("FPercent"), QStringLiteral("FNum"), QStringLiteral("FPlanNum")}};

// The first three views get a radio button at x = Left; the product view has none and is reached
// only by drilling. In the shop view, FID is a.FStockID and is named through StockListSQL.
const TSalePlan_EveryGoodsTJ::TView TSalePlan_EveryGoodsTJ::Views[ViewCount + 1] = {
    {"按小类汇总", 600, "GrdMain", "FTypeID", "ProdKindListSQL"},
    {"按大类汇总", 700, "GrdMain_BigType", "FBigTypeID", "ProdBigKindListSQL"},
    {"按店汇总", 800, "GrdMain_Shop", "a.FStockID", "StockListSQL"},
    {"按商品汇总", 0, "GrdMain_Prod", "c.FID", "ProdListSQL"},
};

TSalePlan_EveryGoodsTJ::TSalePlan_EveryGoodsTJ(QWidget* AOwner) : TMXTJ(AOwner)
{
    CurChildTableCount = ViewCount;
    // The product number is c.FID here because both halves join product as c and the conditions go
    // into both halves.
    FQueryFieldsNames = QStringLiteral(
        "a.FStockID;a.FStockID;a.FStockID;c.FID;c.FBarcode;c.FName;c.FState;c.FTypeID;c.FBigTypeID;c.FManuID");
    FQueryFieldsCaption = FormatTemplate(
        QStringLiteral("门店;大区;小区;商品编号;条码;商品名称;商品状态;商品小类;商品大类;%0:s"), {ManuCaption});
    FQueryFieldsValueType = QStringLiteral(" ; ; ; ; S;S; ; ; ; ");
    FQueryFieldsSQLList = QStringLiteral(
        "StockListSQL;ShopBigAreaListSQL; ShopAreaListSQL; ; ; ; ProdStateSQL; ProdKindListSQL; ProdBigKindListSQL; ManuListSQL");
}

TSalePlan_EveryGoodsTJ::~TSalePlan_EveryGoodsTJ() = default;

void TSalePlan_EveryGoodsTJ::Init(int ModuleID)
{
    TMXTJ::Init(ModuleID);
    // No handler: another view takes effect at the next query.
    for (int i = 0; i < ViewCount; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(Views[i].Caption), PanelTitle);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        r->adjustSize();
        r->move(Views[i].Left, 5);
        RadioButtons[i] = r;
    }
    // The shop view is the one selected at start.
    RadioButtons[2]->setChecked(true);

    // What 实际销量 counts, and the switch to count only what was planned.
    PanelNote = new QWidget(PanelTitle->parentWidget());
    PanelNote->setObjectName(QStringLiteral("PanelNote"));
    PanelNote->setFixedHeight(40);
    PanelNote->setStyleSheet(QStringLiteral("#PanelNote { background: #F6F6F0; border-bottom: 1px solid #DDDDD0; }"));
    auto* row = new QHBoxLayout(PanelNote);
    row->setContentsMargins(8, 0, 8, 0);
    LabelPlanNote = new QLabel(PanelNote);
    LabelPlanNote->setObjectName(QStringLiteral("LabelPlanNote"));
    LabelPlanNote->setTextFormat(Qt::PlainText);
    LabelPlanNote->setFont(PixelFont(LabelPlanNote->font(), 15));
    LabelPlanNote->setStyleSheet(QStringLiteral("color: #6B4E00;"));
    chkPlannedOnly = new QCheckBox(QStringLiteral("仅计划商品"), PanelNote);
    chkPlannedOnly->setObjectName(QStringLiteral("chkPlannedOnly"));
    chkPlannedOnly->setFont(PixelFont(chkPlannedOnly->font(), 16));
    chkPlannedOnly->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 22px; height: 22px; }"));
    chkPlannedOnly->setMinimumHeight(40);
    row->addWidget(LabelPlanNote, 1);
    row->addWidget(chkPlannedOnly);
    // Like another view: it applies at the next query.
    connect(chkPlannedOnly, &QCheckBox::toggled, this, [this] { ViewOptionsChanged(); });
    // Fills the note once at start, from the unchecked box.
    UpdatePageNote();
}

QString TSalePlan_EveryGoodsTJ::ViewOptions() const
{
    // Only empty or not matters to the statement and the note; before Init builds the box it is
    // empty.
    return chkPlannedOnly && chkPlannedOnly->isChecked() ? QStringLiteral("plannedOnly") : QString();
}

void TSalePlan_EveryGoodsTJ::UpdatePageNote()
{
    // Returns quietly when called before Init has built the label.
    if (!LabelPlanNote)
        return;
    // What the rows on screen count; before the first result, what a query would.
    const bool plannedOnly = !(ResultShown() ? ShownOptions() : ViewOptions()).isEmpty();
    LabelPlanNote->setText(plannedOnly ? QStringLiteral("实际销量只计有计划的商品（同店、同日、同商品）")
                                       : QStringLiteral("实际销量含未列入计划的商品"));
}

QString TSalePlan_EveryGoodsTJ::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    // The same conditions narrow the plan half and the sales half.
    QString W = QueryWhereSQL(QString());
    // Plans and sales alike; this page asks nothing, whatever the number of shops.
    if (UserScope == 3)
        W += QStringLiteral(" and a.FStockID=") + QString::number(DeptID);
    const int view = GetCurrTableIndex();
    const TView& v = Views[view];
    // The grid name follows the view, so each view has its own grid.
    GridName = QString::fromLatin1(v.GridName);
    // The product view takes the union statement; the planned-only clause is passed as %4:s only
    // while the option is set.
    return FormatTemplate(view == ProductView ? PlanStatProductSQL : PlanStatSQL,
                          {GetStartDateText(), GetEndDateText(), W, QString::fromLatin1(v.GroupColumn),
                           ViewOptions().isEmpty() ? QString() : PlannedKeysOnly});
}

// The same pairs for every view, whatever the table index.
bool TSalePlan_EveryGoodsTJ::ChartOfView(int, TChartSpec& Spec)
{
    // Every view: planned against sold per group, as quantities or as money.
    Spec.Pairs = {{QStringLiteral("FPlanNum"), QStringLiteral("FNum")},
                  {QStringLiteral("FPlanMoney"), QStringLiteral("FOutMoney")}};
    return true;
}

TRatioColumns TSalePlan_EveryGoodsTJ::RatioColumns(int) const { return Ratios; }

bool TSalePlan_EveryGoodsTJ::DrillOfView(int TableIndex, TDrillSpec& Spec) const
{
    // The group's products, planned against sold, by the page's own statement.
    static const char* const captions[ViewCount] = {"商品小类", "商品大类", "门店"};
    // The product view and any index out of range do not drill.
    if (TableIndex < 0 || TableIndex >= ViewCount)
        return false;
    Spec.DetailTable = ProductView;
    Spec.KeyField = QStringLiteral("FID");
    Spec.Caption = QString::fromUtf8(captions[TableIndex]);
    Spec.DetailCaption = QString::fromUtf8(Views[ProductView].Caption);
    return true;
}

// Every view names its rows through a dictionary registered at its first query.
bool TSalePlan_EveryGoodsTJ::ShowsRowsWhileArriving(int TableIndex) const { return DictionariesLoaded(TableIndex); }

void TSalePlan_EveryGoodsTJ::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    // Loaded only when the base class has left the list empty, so the dictionary of the view's FID
    // is not added twice.
    if (DictList->Count() == 0)
        LoadDictionary(DictList, QStringLiteral("FID"), QString::fromLatin1(Views[GetCurrTableIndex()].Dictionary),
                       true);
}
