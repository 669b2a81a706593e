-- Demo retail database: the tables the handheld client reads and writes.
-- Texts are GBK like the chain's database; money and rates are DECIMAL, flags 0/1.
-- Column names that several joined tables share would make the client's unqualified
-- column references ambiguous, so e.g. Product has no FNum/FDate and the sales tables
-- carry no product kind columns.

set names gbk;
set default_storage_engine = InnoDB;

-- users, sign-in, devices ---------------------------------------------------------

create table Employee (
  FID            int not null primary key,
  FNo            int not null,
  FName          varchar(40) not null,
  FPwd           varchar(64) not null default '',
  FIsInvocation  tinyint(1) not null default 1,
  FDeptID        int not null default 0,
  FSetGrid       varchar(255) null,
  FMobile        varchar(20) not null default '',
  FSex           tinyint not null default 0,
  FCreateTime    datetime null,
  unique key uk_employee_no (FNo),
  key ix_employee_mobile (FMobile),
  key ix_employee_dept (FDeptID)
) default charset=gbk;

create table workstation (
  FID             int not null auto_increment primary key,
  FHardware       varchar(64) not null,
  FExplain        varchar(60) not null default '',
  FIsUse          int not null default 1,
  FProgUpdateTime datetime null,
  FEmplID         int null,
  FCreateTime     datetime null,
  FCreateMan      int null,
  FModiTime       datetime null,
  FModiMan        int null,
  FLoginCount     int not null default 0,
  unique key uk_workstation_hardware (FHardware)
) default charset=gbk;

create table web_verifycode (
  id          int not null auto_increment primary key,
  mobile      varchar(20) not null,
  verifycode  varchar(10) not null,
  dateline    int unsigned not null,
  key ix_verifycode_mobile (mobile, dateline)
) default charset=gbk;

create table sysparameter (
  FID    int not null primary key,
  FName  varchar(60) not null,
  FValue int not null,
  FMemo  varchar(200) not null default ''
) default charset=gbk;

-- rights and modules --------------------------------------------------------------

create table module (
  FID       int not null primary key,
  FName     varchar(60) not null,
  FSign     varchar(60) not null,
  FParentID int not null default 0,
  FOrder    int not null default 0
) default charset=gbk;

create table backgrounduserpower (
  FEmplID          int not null,
  FModuleID        int not null,
  FQueryRit        tinyint(1) not null default 0,
  FAddRit          tinyint(1) not null default 0,
  FDelRit          tinyint(1) not null default 0,
  FModifyRit       tinyint(1) not null default 0,
  FPrintPreviewRit tinyint(1) not null default 0,
  FPrintRit        tinyint(1) not null default 0,
  FCheckRit        tinyint(1) not null default 0,
  FBatchReturnRit  tinyint(1) not null default 0,
  FEduceRit        tinyint(1) not null default 0,
  FSendRit         tinyint(1) not null default 0,
  FInPriceRit      tinyint(1) not null default 0,
  FOtherRit        tinyint(1) not null default 0,
  primary key (FEmplID, FModuleID)
) default charset=gbk;

create table ModuleField (
  FModID        int not null,
  FGridName     varchar(60) not null,
  FFieldName    varchar(60) not null,
  FFieldComment varchar(255) not null default '',
  FDisplayIndex int not null default 0,
  FVisible      tinyint(1) not null default 1,
  FReadOnly     tinyint(1) not null default 1,
  FAllowNull    tinyint(1) not null default 1,
  FDecLen       int not null default 2,
  FShowPercent  tinyint(1) not null default 0,
  FOnlyShowDate tinyint(1) not null default 0,
  FSpecial      tinyint(1) not null default 0,
  FPrint        tinyint(1) not null default 1,
  FWidth        int not null default 80,
  FAlignment    int not null default 0,
  FFooter       int not null default 0,
  primary key (FModID, FGridName, FFieldName),
  key ix_modulefield_order (FModID, FGridName, FDisplayIndex)
) default charset=gbk;

-- shops and areas: FID 0 is head office (not a shop), 9999 holds the departments --

create table bicstock (
  FID          int not null primary key,
  FName        varchar(60) not null,
  FParentID    int not null default 0,
  FIsShop      tinyint(1) not null default 0,
  FIsWarehouse tinyint(1) not null default 0,
  FAddress     varchar(120) not null default '',
  FTel         varchar(30) not null default '',
  FOpenDate    date null,
  key ix_bicstock_parent (FParentID, FIsShop)
) default charset=gbk;

-- dictionaries ----------------------------------------------------------------------

create table systype (
  FTypeName varchar(40) not null,
  FItemID   int not null,
  FValue    varchar(100) not null,
  primary key (FTypeName, FItemID)
) default charset=gbk;

create table Manufacturer (
  FID      int not null primary key,
  FName    varchar(80) not null,
  FSpecial tinyint(1) not null default 0,
  FContact varchar(40) not null default '',
  FTel     varchar(30) not null default ''
) default charset=gbk;

create table OriginalManufacturer (
  FID   int not null primary key,
  FName varchar(80) not null
) default charset=gbk;

create table ProdKind (
  FID       int not null primary key,
  FName     varchar(40) not null,
  FParentID int not null default 0,
  key ix_prodkind_parent (FParentID)
) default charset=gbk;

create table Cust (
  FID   int not null primary key,
  FName varchar(80) not null
) default charset=gbk;

create table posuser (
  FID      int not null primary key,
  FStockID int not null,
  FPosID   int not null default 1
) default charset=gbk;

create table DistributionArea (
  FID    int not null primary key,
  FName  varchar(60) not null,
  FTypeID int not null default 1
) default charset=gbk;

-- price adjustments; a schedule number groups the adjustments of one promotion
create table adjustpricem (
  FID             int not null primary key,
  FScheduleNumber int null,
  FCreatetime     datetime not null,
  FCreateMan      int null,
  FStartTime      datetime null,
  FEndTime        datetime null,
  FAdjustReason   int null,
  FMemo           varchar(120) not null default '',
  key ix_adjustpricem_created (FCreatetime)
) default charset=gbk;

create table adjustpriced (
  FID       int not null,
  FProdID   int not null,
  FOldPrice decimal(14,2) null,
  FNewPrice decimal(14,2) null,
  primary key (FID, FProdID),
  key ix_adjustpriced_prod (FProdID)
) default charset=gbk;

-- products and stock -------------------------------------------------------------

create table Product (
  FID               int not null primary key,
  FManuID           int not null,
  FOriginalManuID   int null,
  FBarcode          varchar(20) not null,
  FBigTypeID        int not null,
  FTypeID           int not null,
  FName             varchar(80) not null,
  FSName            varchar(40) null,
  FSName1           varchar(40) null,
  FUseSName         tinyint(1) not null default 0,
  FUseSName1        tinyint(1) not null default 0,
  FIsOwn            tinyint(1) not null default 0,
  FSpec             varchar(40) not null default '',
  FUnit             int null,
  FProdNo           varchar(30) null,
  FBrand            int null,
  FPackUnit         int null,
  FPackNum          decimal(12,3) null,
  FProdArea         varchar(40) null,
  FInPrice          decimal(14,4) null,
  FWeightInPrice    decimal(14,4) null,
  FOutPrice         decimal(14,2) null,
  FMemberPrice      decimal(14,2) null,
  FGMargin          decimal(8,4) null,
  FMemberGMargin    decimal(8,4) null,
  FRawType          int not null default 0,
  FPayment          int null,
  FState            int not null default 1,
  FInTaxRate        decimal(6,4) not null default 0,
  FOutTaxRate       decimal(6,4) not null default 0,
  FSize             varchar(40) null,
  FCooperate        int null,
  FAssociatedCosts  decimal(14,2) null,
  FCostMethod       int not null default 0,
  FProperty         int null,
  FInProperty       int null,
  FFirstInTime      datetime null,
  FLastInTime       datetime null,
  FFirstOutTime     datetime null,
  FLastOutTime      datetime null,
  FPoints           decimal(10,2) null,
  FTurnOver         int null,
  FCreateTime       datetime null,
  FCreateMan        int null,
  FModiTime         datetime null,
  FModiMan          int null,
  FShelfLife        int null,
  FSpecial          tinyint(1) not null default 0,
  FOutPriceSign     int null,
  FUpdateSign       int null,
  FUpdateTime       datetime null,
  FAllowInStock     tinyint(1) not null default 1,
  FInfo             varchar(200) null,
  FBigUnitDistribut tinyint(1) not null default 0,
  FQualityGrade     varchar(20) null,
  FVolumeSize       decimal(12,3) null,
  FCustom1OutPrice  decimal(14,2) null,
  FCustom2OutPrice  decimal(14,2) null,
  FCustom3OutPrice  decimal(14,2) null,
  FCustom4OutPrice  decimal(14,2) null,
  FCustom1ModiTime  datetime null,
  FCustom2ModiTime  datetime null,
  FCustom3ModiTime  datetime null,
  FCustom4ModiTime  datetime null,
  FSeries           varchar(60) null,
  key ix_product_type (FTypeID),
  key ix_product_bigtype (FBigTypeID),
  key ix_product_manu (FManuID),
  key ix_product_barcode (FBarcode)
) default charset=gbk;

-- which shop carries which product (FOperat 1) and its stock limits
create table prodshop (
  FStockID        int not null,
  FProdID         int not null,
  FOperat         tinyint(1) not null default 1,
  FStockLowerNum  int null,
  FStockUpperNum  int null,
  FModiTime_LowUp datetime null,
  FModiMan_LowUp  int null,
  primary key (FStockID, FProdID),
  key ix_prodshop_prod (FProdID, FOperat)
) default charset=gbk;

create table prodshop_LowUpRecord (
  FID             int not null auto_increment primary key,
  FStockID        int not null,
  FProdID         int not null,
  FStockLowerNum  int null,
  FStockUpperNum  int null,
  FModiMan_LowUp  int null,
  FModiTime_LowUp datetime null,
  key ix_lowuprecord_shop_prod (FStockID, FProdID)
) default charset=gbk;

create table Stock (
  FStockID    int not null,
  FProdID     int not null,
  FNum        decimal(14,3) not null default 0,
  FMoney      decimal(14,2) not null default 0,
  FLastInTime datetime null,
  primary key (FStockID, FProdID),
  key ix_stock_prod (FProdID)
) default charset=gbk;

-- sales ---------------------------------------------------------------------------

-- receipts uploaded by the shops' cash registers
create table ShopRecentSalesM (
  FID          int not null primary key,
  FStockID     int not null,
  FPosID       int not null,
  FCreateMan   int not null,
  FChecker     int null,
  FCreateTime  datetime not null,
  FUpLoadTime  datetime not null,
  FSrcID       int null,
  FMemberID    int null,
  FRMB         decimal(14,2) not null default 0,
  FCreditCard  decimal(14,2) not null default 0,
  FCoupons     decimal(14,2) not null default 0,
  FHK          decimal(14,2) not null default 0,
  FOther       decimal(14,2) not null default 0,
  FShouldMoney decimal(14,2) not null default 0,
  key ix_recentm_time (FCreateTime),
  key ix_recentm_shop_time (FStockID, FCreateTime)
) default charset=gbk;

-- receipt lines; FDiscount is the discount per unit. Prices, quantities and amounts are
-- floating-point numbers as the tills upload them, so the sums and rates of the cashier
-- report reach the client as numbers it formats (a DECIMAL sum is wider than the client's
-- fixed-point type and would be shown as the server's text).
create table ShopRecentSalesD (
  FID          int not null,
  FLine        int not null,
  FProdID      int not null,
  FOutPrice    double not null,
  FInPrice     double null,
  FDiscount    double not null default 0,
  FNum         double not null,
  FDReceivable double not null,
  FMaxNum      double null,
  primary key (FID, FLine),
  key ix_recentd_prod (FProdID)
) default charset=gbk;

-- stock movements out of the shops; FOutTypeID 6 is a sale. Clustered by day because
-- every report reads a date range.
create table StockProdKindOut (
  FID        int not null auto_increment,
  FDate      datetime not null,
  FStockID   int not null,
  FProdID    int not null,
  FOutTypeID int not null,
  FNum       decimal(14,3) not null,
  FInPrice   decimal(14,4) null,
  FOutPrice  decimal(14,2) null,
  FInMoney   decimal(14,2) not null default 0,
  FCostMoney decimal(14,2) not null default 0,
  FOutMoney  decimal(14,2) not null default 0,
  FDiscount  decimal(14,2) not null default 0,
  primary key (FDate, FID),
  key ix_prodkindout_id (FID),
  key ix_prodkindout_shop (FStockID, FDate)
) default charset=gbk;

-- plans ---------------------------------------------------------------------------

create table SalePlan_EveryGoods (
  FDate       datetime not null,
  FStockID    int not null,
  FProdID     int not null,
  FPlanNum    decimal(12,1) not null default 0,
  FCreateMan  int null,
  FCreateTime datetime null,
  FModiMan    int null,
  FModiTime   datetime null,
  primary key (FDate, FStockID, FProdID)
) default charset=gbk;

-- what the demo loader put in, so a later start can tell whether to load again
create table demo_load (
  FScale    varchar(10) not null,
  FDay      date not null,
  FLoadedAt datetime not null,
  FSeconds  int not null default 0
) default charset=gbk;
