/*
 * Holds the SQL templates that the sign-in dialog and the main window format and run. Each is a
 * plain constant with positional placeholders that callers fill through FormatTemplate before the
 * text goes to the server. The previous-day sales statement is also the base of the chart
 * statement, which keeps its text from the first " from ( " onward.
 */
#include "ShellSql.h"

namespace ShellSql {

// %d is the employee ID. The query returns the module ID and sign of every module whose query
// right is nonzero, and SetRights in the main window matches that list against its button names.
const char* const Rights =
    "select a.FModuleID,b.FSign from backgrounduserpower a, module b \r\n"
    " where a.FEmplID=%d and a.FQueryRit<>0 and a.FModuleID=b.FID";

// %0 is the table, %1 and %2 the first and last instant of the day, and %3 an extra condition that
// is repeated in all three subqueries so that they cover the same scope. The three one-row
// subqueries are cross-joined: the day, the same range a year earlier and the same range a month
// earlier. For example, sales of 500 against 400 a year before show as 125.00%.
const char* const Yesterday =
    "select round(FSumInMoney,2) as 含税成本, FSumOutMoney as 销售金额, round(FSumOutMoney - FSumInMoney,2) as 毛利, concat(round((FSumOutMoney - FSumInMoney)/FSumOutMoney*100,2),'%%') as 毛利率, \r\n"
    " FSumDiscount as 折扣金额, FHaveSaleCount as 售出种数, concat(round(FSumOutMoney/FSumOutMoney365*100,2),'%%')as 售额去年同比, concat(round(FSumOutMoney/FSumOutMoney30*100,2),'%%') as 上月环比\r\n"
    " from ( \r\n"
    "          select Sum(t1.FNum) as FSumOutNum, Sum(t1.FInMoney) as FSumInMoney, Sum(t1.FCostMoney) as FSumCostMoney, Sum(t1.FOutMoney) as FSumOutMoney, \r\n"
    "             Sum(t1.FDiscount) as FSumDiscount,count(distinct FProdID) as FHaveSaleCount \r\n"
    "          from %0:s t1 \r\n"
    "          where '%1:s' <= t1.FDate and t1.FDate <= '%2:s' %3:s \r\n"
    " )as t1,( \r\n"
    "          select Sum(t1.FOutMoney) as FSumOutMoney365 \r\n"
    "          from %0:s t1 \r\n"
    "          where date_add('%1:s', interval -1 year) <= t1.FDate and t1.FDate <= date_add('%2:s', interval -1 year) %3:s \r\n"
    " )as t2,( \r\n"
    "          select Sum(t1.FOutMoney) as FSumOutMoney30 \r\n"
    "          from %0:s t1 \r\n"
    "          where date_add('%1:s', interval -1 month) <= t1.FDate and t1.FDate <= date_add('%2:s', interval -1 month) %3:s \r\n"
    " )as t3";

// Must end where Yesterday's select list ends, since YesterdayChartStatement puts Yesterday's text
// from " from ( " onward after it.
const char* const YesterdayChart = "select t1.FSumOutMoney, t2.FSumOutMoney365, t3.FSumOutMoney30 \r\n";

// %0 is the employee number as an integer, %1 the device ID and %2 the encoded password. The
// workstation join matches on hardware only, so a device without a row gives FIsUse 1 and a null
// FProgUpdateTime.
const char* const Login =
    "select t1.FID, t1.FNo, t1.FName,t1.FIsInvocation,t1.FDeptID,FSetGrid,t2.FParentID,t2.FIsShop,t2.FName as FStockName,t1.FMobile,  ifnull(t3.FIsUse,1)as FIsUse,t3.FProgUpdateTime from Employee t1 \r\n"
    " left join bicstock t2 on t2.FID=t1.FDeptID\r\n"
    " left join workstation t3 on t3.FHardware=\"%1:s\" \r\n"
    " where t1.FNo = %0:d and t1.FPwd = '%2:s' ";

const char* const ShopBelow = "select FID from bicstock where FIsShop=1 and FParentID=%d limit 1";
const char* const ShopCount = "select count(*) from bicstock where FIsShop=1";
const char* const MaxQueryMonths = "select FValue from sysparameter where FID=60";

// Only codes whose dateline falls within the last 3600*24 seconds match.
const char* const VerifyCode =
    "select dateline from web_verifycode t1 \r\n"
    " where mobile = \"%0:s\" and verifycode=\"%1:s\" and dateline >= unix_timestamp()-3600*24 ";

// %2, the employee ID, fills FEmplID, FCreateMan and FModiMan. A hardware key that already exists
// updates the times and raises FLoginCount by one instead of inserting.
const char* const WorkstationUpsert =
    "insert into workstation(FHardware,FExplain,FProgUpdateTime,FEmplID,FCreateTime,FCreateMan,FModiTime,FModiMan,FLoginCount)values( \r\n"
    " \"%0:s\",\"%1:s\",now(),%2:d,   now(),%2:d,   now(),%2:d,   1) on duplicate key update FProgUpdateTime=now(),FModiTime=now(),FModiMan=%2:d, FLoginCount=FLoginCount+1";

}  // namespace ShellSql
