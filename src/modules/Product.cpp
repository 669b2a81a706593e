#include "Product.h"

#include "DBGateway.h"
#include "DataSet.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "SqlFormat.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "UQueryProgress.h"
#include "UText.h"

#include <QDateEdit>
#include <QLabel>

namespace {
// The product list's dictionaries, per field.
const struct {
    const char* Field;
    const char* Dict;
    bool ShowId;
} dicts[] = {
    {"FManuID", "ManuListSQL", true},
    {"FBigTypeID", "ProdBigKindListSQL", true},
    {"FTypeID", "ProdKindListSQL", true},
    {"FUnit", "SysType_ProdUnit", false},
    {"FBrand", "SysType_ProdBrand", true},
    {"FPackUnit", "SysType_PackUnit", true},
    {"FRawType", "SysType_ProdRawType", true},
    {"FPayment", "SysType_Payment", true},
    {"FState", "SysType_ProdState", true},
    {"FCooperate", "SysType_ProdCooperate", true},
    {"FCostMethod", "SysType_ProdCostMethod", true},
    {"FProperty", "SysType_ProdProperty", true},
    {"FInProperty", "SysType_ProdInProperty", true},
    {"FOutPriceSign", "SysType_OutPriceSign", true},
    {"FUpdateSign", "SysType_UpdateSign", true},
    {"FCreateMan", "EmpListSQL", true},
    {"FModiMan", "EmpListSQL", true},
};

QStringList dictionaryNames()
{
    QStringList names;
    for (const auto& d : dicts)
        names << QLatin1String(d.Dict);
    return names;
}
}  // namespace

const QString TProduct::ProductSQL = QStringLiteral(
    "SELECT FID, FManuID, FOriginalManuID, FBarcode, FBigTypeID, FTypeID, FName, FSName, FSName1, \r\n"
    "      FUseSName, FUseSName1, FIsOwn, FSpec, FUnit, FProdNo, FBrand, FPackUnit, \r\n"
    "      FPackNum, FProdArea, FInPrice, FWeightInPrice, FOutPrice, FMemberPrice, \r\n"
    "      FGMargin, FMemberGMargin, FRawType, FPayment, FState, FInTaxRate, \r\n"
    "      FOutTaxRate, FSize, FCooperate, FAssociatedCosts, FCostMethod, FProperty, \r\n"
    "      FInProperty, FFirstInTime, FLastInTime, FFirstOutTime, FLastOutTime, FPoints, \r\n"
    "      FTurnOver, FCreateTime, FCreateMan, FModiTime, FModiMan, FShelfLife, FSpecial, \r\n"
    "      FOutPriceSign, FUpdateSign, FUpdateTime, FAllowInStock, FInfo, FBigUnitDistribut, FQualityGrade, FVolumeSize,\r\n"
    "    FCustom1OutPrice, FCustom2OutPrice, FCustom3OutPrice, FCustom4OutPrice, FCustom1ModiTime, FCustom2ModiTime, FCustom3ModiTime, FCustom4ModiTime, FSeries\r\n"
    "FROM %0:s t1\r\n"
    "WHERE (FSpecial = 0) %1:s");

const QString TProduct::ShopsSQL = QStringLiteral(
    "select concat(a.FStockID,\".\",ifnull(b.FName,\"\")), if(a.FOperat=1,\"是\",\"否\") from prodshop a \r\n"
    " left join bicstock b on a.FStockID=b.FID \r\n"
    " where a.FProdID=%0:d order by a.FStockID");

TProduct::TProduct(QWidget* AOwner) : TMXTJ(AOwner)
{
    FMainTableName = QStringLiteral("Product");
    // The per-shop promotion field (ps.FInfo) is left out: the product statement has no alias ps,
    // so a condition on it could only ever fail.
    FQueryFieldsNames = QStringLiteral(
        "t1.FID; t1.FBarcode; t1.FName; t1.FSpec; t1.FBigTypeID; t1.FTypeID; t1.FManuID; t1.FOriginalManuID; "
        "t1.FOutPrice; t1.FInPrice; t1.FCooperate; t1.FRawType; t1.FProdNo; t1.FPayment; t1.FProdArea; t1.FState; "
        "t1.FUnit; t1.FInTaxRate; t1.FOutTaxRate; t1.FOutPrice - t1.FInPrice; t1.FGMargin; t1.FCreateTime; "
        "t1.FCreateMan; t1.FModiTime; t1.FFirstInTime; t1.FLastInTime;  t1.FMemberPrice; t1.FInfo; t1.FSeries");
    FQueryFieldsCaption = FormatTemplate(
        QStringLiteral(
            "商品编号; 商品条码; 商品名称; 商品%0:s; 商品大类; 商品小类; 主%1:s编号; %2:s编号; 商品售价; 进价; "
            "合作方式; 称重类型; 商品货号;支付条件; 产地; 商品状态; 单位; 进项税率; 销项税率; 毛利额; 毛利率; "
            "建档时间; 建档人; 最近改档时间; 首次进货时间; 最近进货时间; 会员价格; 公共促销信息; 系列名称"),
        {SpecCaption, ManuCaption, OriManuCaption});
    FQueryFieldsValueType = QStringLiteral("; S; S; S; ; ; ; ; ; ; ; ; S; ; S; ; ; ; ; ; ; D; ; D; D; D; ; S; S");
    FQueryFieldsSQLList = QStringLiteral(
        " ; ; ; ; ProdBigKindListSQL; ProdKindListSQL; ManuListSQL; OriManuListSQL; ; ; SysType_ProdCooperate; "
        "SysType_ProdRawType; ; SysType_Payment; ; SysType_ProdState; SysType_ProdUnit; ; ; ; ; ; EmpListSQL; ; ; ; "
        "; ; ");
    // The list's dictionaries are read on sessions of their own while the page's caption, rights,
    // query and definitions take the gateway's: by the time the rows are in, so are they.
    BeginDictionaryReads(dictionaryNames());
}

TProduct::~TProduct() = default;

void TProduct::Init(int ModuleID)
{
    TMXTJ::Init(ModuleID);
    // Master data has no date range.
    lblMXStartDate->hide();
    lblMXEndDate->hide();
    dtpMXStartDate->hide();
    dtpMXEndDate->hide();
    btnArea = new TPictureButton(QStringLiteral("查区域性"), TabPage());
    btnArea->setObjectName(QStringLiteral("btnArea"));
    btnArea->setProperty("style", QStringLiteral("colorbuttonstyle"));
    btnArea->setGeometry(50, 1, 90, PanelTitle->height() - 2);
    btnArea->show();
    connect(btnArea, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnArea_Click(btnArea); }); });
}

void TProduct::LoadPopedomState()
{
    TMXTJ::LoadPopedomState();
    // Products are maintained elsewhere: never add or modify here, whatever the rights say.
    FFunArry[1] = false;
    FFunArry[3] = false;
}

QString TProduct::InitSQLList(QString& GridName)
{
    TMXTJ::InitSQLList(GridName);
    GridName = QStringLiteral("GrdMain");
    return FormatTemplate(ProductSQL, {FMainTableName, QueryWhereSQL(QString())});
}

// The product list names its codes through dictionaries registered at its first query.
bool TProduct::ShowsRowsWhileArriving(int TableIndex) const
{
    return TableIndex != 0 || DictionariesLoaded(TableIndex);
}

void TProduct::SelectTable(TStringPointerList* DictList)
{
    TMXTJ::SelectTable(DictList);
    if (GetCurrTableIndex() != 0 || DictList->Count() > 0)
        return;
    LoadProductDictionaries(DictList);
}

void TProduct::LoadProductDictionaries(TStringPointerList* DictList)
{
    PrefetchDictionaries(dictionaryNames());
    for (const auto& d : dicts)
        LoadDictionary(DictList, QLatin1String(d.Field), QLatin1String(d.Dict), d.ShowId);
}

void TProduct::btnArea_Click(QObject*)
{
    const int t = GetCurrTableIndex();
    TDataSet* ds = DataSets[t];
    if (!ds || !ds->Active() || ds->RecordCount() == 0)
        return;
    // The product the user chose: the record shown in the selected grid row, or the only one.
    int row = GridSelectedDataRow(StringGrid1);
    if (row < 0 && StringGrid1->DataRowCount() == 1)
        row = StringGrid1->FixedRows();
    if (row < 0) {
        ShowToast(ModuleHost().Toast, QStringLiteral("请先选择一个商品。"));
        return;
    }
    // The grid may show its rows sorted or found: the record is the row's place as stored.
    const int rec = StringGrid1->StoredRow(row);
    if (rec < 0 || rec >= ds->RecordCount() || StringGrid1->StoredDataRowCount() != ds->RecordCount())
        return;
    ds->MoveTo(rec);
    const int idField = ds->FindField(QStringLiteral("FID"));
    const int nameField = ds->FindField(QStringLiteral("FName"));
    if (idField < 0 || nameField < 0 || ds->IsNull(idField))
        return;
    const qint64 id = ds->AsLargeInt(idField);
    // When the grid shows the product number, it must be the record's: a query that failed
    // after its rows were read leaves the grid with the rows before.
    const int idColumn = ListFieldFinally[t] ? ListFieldFinally[t]->IndexOf(QStringLiteral("FID")) : -1;
    if (idColumn > 0 && StringGrid1->Cells(idColumn, row) != QString::number(id))
        return;
    const QString caption = ds->AsString(nameField) + QStringLiteral(" 区域性");
    TReportRoute route;
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = FormatTemplate(ShopsSQL, {id});
    // The window stays live while the server works, and "取消" stops it there.
    if (!OpenWithProgress(q.get(), btnArea, StringGrid1)) {
        ShowToast(ModuleHost().Toast, QStringLiteral("已取消查询"));
        return;
    }
    QString text = QueryRowsText(q.get(), false);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    ShowText(caption, text);
}
