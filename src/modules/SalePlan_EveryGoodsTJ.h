#pragma once
// Module 180: the daily sales plans of a date range against what was sold, summed by product
// small type, big type or shop. Changes nothing.
#include "UMXTJ.h"

class QCheckBox;
class QLabel;

class TSalePlan_EveryGoodsTJ : public TMXTJ {
    Q_OBJECT
public:
    explicit TSalePlan_EveryGoodsTJ(QWidget* AOwner);
    ~TSalePlan_EveryGoodsTJ() override;

    void Init(int ModuleID) override;
    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    bool ChartOfView(int TableIndex, TChartSpec& Spec) override;
    TRatioColumns RatioColumns(int TableIndex) const override;
    bool DrillOfView(int TableIndex, TDrillSpec& Spec) const override;

    QString ViewOptions() const override;
    void UpdatePageNote() override;

    // %0:s start, %1:s end, %2:s conditions (on both halves), %3:s the group column, %4:s
    // empty or PlannedKeysOnly (on the sales half).
    static const QString PlanStatSQL;
    // The products of a group: PlanStatSQL's rows and those sold without a plan, so that they
    // add up to the group's row.
    static const QString PlanStatProductSQL;
    // "仅计划商品": sales only of a shop, product and day that have a plan.
    static const QString PlannedKeysOnly;
    QCheckBox* chkPlannedOnly = nullptr;
    QLabel* LabelPlanNote = nullptr;
    // The completion rate is sold over planned.
    static const TRatioColumns Ratios;

    struct TView {
        const char* Caption;
        int Left;
        const char* GridName;
        const char* GroupColumn;
        const char* Dictionary;  // of the result column FID
    };
    // The three views of the buttons, then the products of one group, shown by a drill-down.
    static constexpr int ViewCount = 3;
    static constexpr int ProductView = 3;
    static const TView Views[ViewCount + 1];
};
