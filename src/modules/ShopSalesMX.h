#pragma once
// Recent cashier data: the receipts the shops' cash registers uploaded, as sales lines or
// summed per receipt, per product big type or per shop.
#include "UMXTJ.h"

class TShopSalesMX : public TMXTJ {
    Q_OBJECT
public:
    explicit TShopSalesMX(QWidget* AOwner);
    ~TShopSalesMX() override;

    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    bool ChartOfView(int TableIndex, TChartSpec& Spec) override;
    TRatioColumns RatioColumns(int TableIndex) const override;
    bool DrillOfView(int TableIndex, TDrillSpec& Spec) const override;
    void Init(int ModuleID) override;

    // The four views: %0:s receipts table, %1:s lines table, %2:s start, %3:s end, %4:s conditions.
    static const QString LinesSQL;     // one row per sales line
    static const QString ReceiptsSQL;  // one row per receipt
    static const QString BigTypesSQL;  // one row per product big type
    static const QString ShopsSQL;     // one row per shop
    // What every view's statement divides: the margin is profit over sales.
    static const TRatioColumns Ratios;
    static constexpr int ViewCount = 4;
    // Per view, in radio button order: its button text, left edge, grid name and statement.
    struct TView {
        const char* Caption;
        int Left;
        const char* GridName;
        const QString* Statement;
    };
    static const TView Views[ViewCount];
};
