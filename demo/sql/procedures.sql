-- The two stored procedures the client calls. Both assemble their statement from the
-- WHERE fragments the client passes and run it as a prepared statement; the dates go
-- in as parameters, the fragments as text (they are conditions the client built).

set names gbk;
drop procedure if exists ShopProdOutTJ;
drop procedure if exists FmSalePlan_EveryGoods;

delimiter //

-- Sales-out summary per product for a date range.
--  pTable     sales-out table (alias t1)           pStart, pEnd  range of t1.FDate
--  pOutType   condition on the out type            pWhere   product and shop conditions
--             (t1 = sales-out, t3 = Product), applied to the sales lines
--  pSum       conditions on the summed columns (FMargin)
--  pProd      product conditions (t1 = the summary, t3 = Product) and stock conditions
--             (FShopNum, t4.FNum = warehouse stock), applied to the summary rows
--  pExtra     more sales-line conditions           pShop    shop conditions on t1 = Stock,
--             deciding which shops' stock FShopNum adds up
--  pSchedule  condition on FScheduleNumber (no leading "and"); only products of a matching
--             price-adjustment schedule are listed
--  pMode      0 (the only mode): one row per product
create procedure ShopProdOutTJ(
  in pTable varchar(64), in pStart varchar(40), in pEnd varchar(40), in pOutType text,
  in pWhere mediumtext, in pSum text, in pProd mediumtext, in pExtra text,
  in pShop mediumtext, in pSchedule text, in pMode int)
  reads sql data
begin
  declare vTable varchar(64) default ifnull(pTable, '');
  if vTable not regexp '^[A-Za-z0-9_]+$' then
    signal sqlstate '45000' set message_text = 'ShopProdOutTJ: bad table name';
  end if;
  set @ppo_start = pStart, @ppo_end = pEnd;

  drop temporary table if exists tmp_ppo_out, tmp_ppo_shop, tmp_ppo_ware, tmp_ppo_sched;

  set @ppo_sql = concat(
    'create temporary table tmp_ppo_out (primary key (FProdID)) engine=memory as ',
    'select t1.FProdID, sum(t1.FNum) as FNum, sum(t1.FOutMoney) as FOutMoney, ',
    'sum(t1.FDiscount) as FDiscount, sum(t1.FInMoney) as FInMoney, ',
    'sum(t1.FCostMoney) as FCostMoney, count(distinct t1.FStockID) as FSaleShopCount, ',
    'max(t1.FDate) as FLastSaleTime ',
    'from ', vTable, ' t1 join Product t3 on t3.FID = t1.FProdID ',
    'where t1.FDate >= ? and t1.FDate <= ? ',
    ifnull(pOutType, ''), ' ', ifnull(pWhere, ''), ' ', ifnull(pExtra, ''), ' ',
    'group by t1.FProdID');
  prepare ppo_stmt from @ppo_sql;
  execute ppo_stmt using @ppo_start, @ppo_end;
  deallocate prepare ppo_stmt;

  set @ppo_sql = concat(
    'create temporary table tmp_ppo_shop (primary key (FProdID)) engine=memory as ',
    'select t1.FProdID, sum(t1.FNum) as FShopNum ',
    'from tmp_ppo_out o join Stock t1 on t1.FProdID = o.FProdID ',
    'join bicstock b on b.FID = t1.FStockID and b.FIsShop = 1 ',
    'where 1 = 1 ', ifnull(pShop, ''), ' group by t1.FProdID');
  prepare ppo_stmt from @ppo_sql;
  execute ppo_stmt;
  deallocate prepare ppo_stmt;

  create temporary table tmp_ppo_ware (primary key (FProdID)) engine=memory as
    select o.FProdID, cast(ifnull(sum(w.FNum), 0) as decimal(14,3)) as FNum
    from tmp_ppo_out o
    left join (Stock w join bicstock b on b.FID = w.FStockID and b.FIsWarehouse = 1)
      on w.FProdID = o.FProdID
    group by o.FProdID;

  set @ppo_sql = concat(
    'create temporary table tmp_ppo_sched (primary key (FProdID)) engine=memory as ',
    'select d.FProdID, max(m.FScheduleNumber) as FScheduleNumber ',
    'from adjustpriced d join adjustpricem m on m.FID = d.FID ',
    'where m.FCreatetime > date_add(now(), interval -1 year) ',
    'and m.FScheduleNumber is not null and m.FScheduleNumber <> 0 ',
    if(trim(ifnull(pSchedule, '')) = '', '', concat('and (', pSchedule, ') ')),
    'group by d.FProdID');
  prepare ppo_stmt from @ppo_sql;
  execute ppo_stmt;
  deallocate prepare ppo_stmt;

  set @ppo_sql = concat(
    'select 0 as FRowNo, t1.FProdID, t3.FBarcode, concat(t3.FName, t3.FSpec) as FProdName, ',
    'u.FValue as FUnitName, k2.FName as FBigTypeName, k1.FName as FTypeName, ',
    't3.FManuID, mf.FName as FManuName, t3.FOutPrice, ',
    -- sums and rates in the sizes of the source columns, so the client reads them as numbers
    'cast(t1.FNum as decimal(14,3)) as FNum, cast(t1.FOutMoney as decimal(14,2)) as FOutMoney, ',
    'cast(t1.FDiscount as decimal(14,2)) as FDiscount, cast(t1.FInMoney as decimal(14,2)) as FInMoney, ',
    'cast(t1.FCostMoney as decimal(14,2)) as FCostMoney, cast(t1.FMargin as decimal(14,2)) as FMargin, ',
    'cast(t1.FMarginRate as decimal(10,4)) as FMarginRate, t1.FSaleShopCount, ',
    'cast(t1.FShopNum as decimal(14,3)) as FShopNum, t4.FNum as FWareNum, ',
    't1.FScheduleNumber, t1.FLastSaleTime, t3.FLastOutTime ',
    'from (select o.FProdID, o.FNum, o.FOutMoney, o.FDiscount, o.FInMoney, o.FCostMoney, ',
    '        o.FSaleShopCount, o.FLastSaleTime, ',
    '        o.FOutMoney - o.FInMoney as FMargin, ',
    '        (o.FOutMoney - o.FInMoney) / o.FOutMoney as FMarginRate, ',
    '        ifnull(s.FShopNum, 0) as FShopNum, sc.FScheduleNumber ',
    '      from tmp_ppo_out o left join tmp_ppo_shop s on s.FProdID = o.FProdID ',
    if(trim(ifnull(pSchedule, '')) = '', 'left', ''),
    '      join tmp_ppo_sched sc on sc.FProdID = o.FProdID) t1 ',
    'join Product t3 on t3.FID = t1.FProdID ',
    'join tmp_ppo_ware t4 on t4.FProdID = t1.FProdID ',
    'left join ProdKind k1 on k1.FID = t3.FTypeID ',
    'left join ProdKind k2 on k2.FID = t3.FBigTypeID ',
    'left join Manufacturer mf on mf.FID = t3.FManuID ',
    'left join systype u on u.FTypeName = ''ProdUnit'' and u.FItemID = t3.FUnit ',
    'where 1 = 1 ', ifnull(pSum, ''), ' ', ifnull(pProd, ''), ' ',
    'order by t1.FOutMoney desc, t1.FProdID');
  prepare ppo_stmt from @ppo_sql;
  execute ppo_stmt;
  deallocate prepare ppo_stmt;

  drop temporary table if exists tmp_ppo_out, tmp_ppo_shop, tmp_ppo_ware, tmp_ppo_sched;
end //

-- The plans of one day, one row per shop and product, with what helps to plan:
-- the average daily sales of the seven days before and the shop's stock.
--  pDay    plan day as 'YYYY-mm-dd 00:00'
--  pWhere  conditions on a (the plan rows) and c (Product), empty or ' and (...) '
create procedure FmSalePlan_EveryGoods(in pDay varchar(40), in pWhere mediumtext)
  reads sql data
begin
  set @spe_day = cast(pDay as datetime);
  if @spe_day is null then
    signal sqlstate '45000' set message_text = 'FmSalePlan_EveryGoods: bad plan day';
  end if;
  -- Sales of the seven days before, summed once (a per-row lookup is far slower).
  drop temporary table if exists tmp_spe_sold;
  create temporary table tmp_spe_sold (primary key (FStockID, FProdID)) engine=memory as
    select FStockID, FProdID, sum(FNum) as FNum from StockProdKindOut
    where FOutTypeID = 6 and FDate >= date_add(@spe_day, interval -7 day) and FDate < @spe_day
    group by FStockID, FProdID;
  set @spe_sql = concat(
    'select a.FStockID, a.FProdID, c.FBarcode, c.FName, c.FSpec, u.FValue as FUnitName, ',
    'c.FOutPrice, a.FPlanNum, round(a.FPlanNum * c.FOutPrice, 2) as FPlanMoney, ',
    'round(ifnull(s7.FNum, 0) / 7, 1) as FAvgNum7, d.FNum as FStockNum, ',
    'a.FModiMan, a.FModiTime, a.FDate ',
    'from SalePlan_EveryGoods a ',
    'join Product c on c.FID = a.FProdID ',
    'left join systype u on u.FTypeName = ''ProdUnit'' and u.FItemID = c.FUnit ',
    'left join Stock d on d.FStockID = a.FStockID and d.FProdID = a.FProdID ',
    'left join tmp_spe_sold s7 on s7.FStockID = a.FStockID and s7.FProdID = a.FProdID ',
    'where a.FDate = ? ', ifnull(pWhere, ''), ' ',
    'order by a.FStockID, a.FProdID');
  prepare spe_stmt from @spe_sql;
  execute spe_stmt using @spe_day;
  deallocate prepare spe_stmt;
  drop temporary table if exists tmp_spe_sold;
end //

delimiter ;
