/*
 * Builds a table of report module numbers and page factories and hands it, entry by entry, to the
 * launcher's registry.
 */
#include "ReportPages.h"

#include "Product.h"
#include "SalePlan_EveryGoods.h"
#include "SalePlan_EveryGoodsTJ.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "StockLowerUpperNum.h"
#include "UMXTJ.h"

namespace {
template <class T>
void page(int moduleId)
{
    // The lambda captures nothing; each call of it builds a fresh page of type T for the owner
    // widget it is given.
    RegisterModulePage(moduleId, [](QWidget* owner) -> TMXTJ* { return new T(owner); });
}
}  // namespace

void RegisterReportPages()
{
    // Each report page adds its line here: page<TClass>(moduleId);
    page<TProduct>(1);
    page<TShopSalesMX>(48);
    page<TShopProdOutTJ>(71);
    page<TStockLowerUpperNum>(101);
    page<TSalePlan_EveryGoods>(179);
    page<TSalePlan_EveryGoodsTJ>(180);
}
