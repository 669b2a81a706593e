#pragma once
// Module 179: the planned sales of every product in every shop for one plan day; a manager
// changes the plan of a row of the current day.
#include "UMXTJ.h"

class TSalePlan_EveryGoods : public TMXTJ {
    Q_OBJECT
public:
    explicit TSalePlan_EveryGoods(QWidget* AOwner);
    ~TSalePlan_EveryGoods() override;

    // The start-date text ("YYYY-mm-dd 00:00") of the query whose rows the grid shows; empty
    // until the first query. The edit writes to this plan day.
    QString Date_LastQuery;

    void Init(int ModuleID) override;
    QString InitSQLList(QString& GridName) override;
    void SelectTable(TStringPointerList* DictList) override;
    bool ShowsRowsWhileArriving(int TableIndex) const override;
    void btnModify_Click(QObject* Sender) override;
    bool HasAction(int Right) const override;  // query and modify
    // A plan far above what the product sold of late (over UnusualPlanFactor times its daily
    // average of the 7 days before the plan day, and over UnusualPlanFloor) is saved only when
    // the user confirms it; a slip of a finger adds digits. True when it may be saved.
    bool ConfirmUnusualPlan(const QString& Shop, const QString& Product, const QString& Typed);
    static constexpr int UnusualPlanFactor = 100;
    static constexpr double UnusualPlanFloor = 1000;
    // %0:s the plan day, %1:d shop, %2:d product: the daily average sold in the 7 days before.
    static const QString UsualSalesSQL;
    // The one-number dialog's confirmation: the new plan of stored data row ARow.
    void btnModify_Done(int ARow, const QString& str);

    // %0:s the plan day, %1:s the conditions; both escaped, inside double quotes.
    static const QString PlanCallSQL;
    // Follows "update " and the main table; %0:s plan, %1:d user, %2:s day, %3:s shop, %4:s product.
    static const QString PlanUpdateSQL;
    static const QString NotTodayMessage;
    static const QString PlanCaption;  // "计划销量", named in refusals
    // The largest plan the plan column holds (decimal(12,1)).
    static constexpr double MaxPlanNum = 99999999999.9;
};
