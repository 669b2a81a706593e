#include "ReportPages.h"

#include "Product.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "UMXTJ.h"

namespace {
template <class T>
void page(int moduleId)
{
    RegisterModulePage(moduleId, [](QWidget* owner) -> TMXTJ* { return new T(owner); });
}
}  // namespace

void RegisterReportPages()
{
    // Each report page adds its line here: page<TClass>(moduleId);
    page<TProduct>(1);
    page<TShopSalesMX>(48);
    page<TShopProdOutTJ>(71);
}
