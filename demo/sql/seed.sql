-- Generated demo data. load.sh sets the scale variables, @today (the day of loading) and
-- @load_time (today at the time of loading) before this file runs; every date is relative to
-- @today and every value is computed from ids and day offsets, so the same scale and day
-- always give the same rows, except today's receipts and sales, which stop at @load_time.
--
-- Numbering: large areas 11.., small areas 101.., shops 1001.. (shop index s = FID - 1001),
-- staff 10000 + 2*s (+1), products 1..@n_products. Shop s carries the products whose
-- (FID - 1) mod @carry_mod equals s mod @carry_mod: @carry_n of them, the j-th being
-- j * @carry_mod + s mod @carry_mod + 1.
--
-- Sales: till receipts are made for today and each of the last @out_days days. The receipt
-- tables keep today's and the last @rcpt_days days'; the sales-out rows of type 6 are the
-- receipts' sums per shop, product and day for every one of those days, so the cashier data
-- and the sales-out always agree. The week around the same day a year ago repeats this year's
-- days at last year's prices; out type 7 is made on its own. Each shop plans its best sellers
-- from what they sold the week before.

set names gbk;
set unique_checks = 0;
-- the sums over millions of receipt lines group in memory, not in temporary tables on disk
set tmp_table_size = 1024 * 1024 * 1024, max_heap_table_size = 1024 * 1024 * 1024;
-- seq_ tables are unsigned; day offsets and centred factors go below zero
set sql_mode = concat(@@sql_mode, ',NO_UNSIGNED_SUBTRACTION');

set @n_small   = @n_large * @n_small_per_large;
set @n_shops   = @n_small * @n_shops_per_small;
set @carry_n   = floor(@n_products / @carry_mod);
set @out_step  = greatest(1, floor(@carry_n / @out_per_day));
set @sched_step = greatest(1, floor(@n_products / @sched_products));
set @core_n    = @plan_products;

-- areas and shops ------------------------------------------------------------------

insert into bicstock (FID, FName, FParentID, FIsShop, FOpenDate)
select 10 + seq,
       if(seq <= 8, elt(seq, '华南大区', '华东大区', '华北大区', '华中大区', '西南大区', '西北大区', '东北大区', '港澳大区'),
          concat('第', seq, '大区')),
       0, 0, null
from seq_1_to_99 where seq <= @n_large;

insert into bicstock (FID, FName, FParentID, FIsShop, FOpenDate)
select 100 + seq,
       concat(replace(p.FName, '大区', ''),
              if((seq - 1) mod @n_small_per_large < 10,
                 elt((seq - 1) mod @n_small_per_large + 1, '一', '二', '三', '四', '五', '六', '七', '八', '九', '十'),
                 (seq - 1) mod @n_small_per_large + 1),
              '片区'),
       p.FID, 0, null
from seq_1_to_999 s join bicstock p on p.FID = 11 + (s.seq - 1) div @n_small_per_large
where s.seq <= @n_small;

insert into bicstock (FID, FName, FParentID, FIsShop, FAddress, FTel, FOpenDate)
select 1001 + s, concat(street, if(s < 30, '', s div 30 + 1), '店'), 101 + s div @n_shops_per_small, 1,
       concat(street, s * 7 mod 300 + 1, '号'), concat('020-8', lpad(1001 + s, 7, '0')),
       date_sub(@today, interval 400 + s * 13 mod 2000 day)
from (select seq as s,
             elt(seq mod 30 + 1, '人民路', '解放路', '中山路', '建设路', '和平路', '文化路', '新华路', '胜利路',
                 '长江路', '黄河路', '花园路', '公园路', '青年路', '滨江路', '东风路', '光明路', '幸福路', '友谊路',
                 '朝阳路', '南湖路', '北京路', '上海路', '广州路', '学院路', '体育路', '工业路', '农林路', '天河路',
                 '越秀路', '海珠路') as street
      from seq_0_to_9999 where seq < @n_shops) x;

-- staff: two per shop, the first the shop's manager, both at the cash registers ------

insert into Employee (FID, FNo, FName, FPwd, FIsInvocation, FDeptID, FMobile, FSex, FCreateTime)
select 10000 + 2 * x.s + c.seq, 10000 + 2 * x.s + c.seq,
       concat(elt((x.s + c.seq * 7) mod 20 + 1, '李', '王', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周',
                  '徐', '孙', '马', '朱', '胡', '郭', '何', '高', '林', '罗'),
              elt((x.s div 20 + c.seq * 11 + x.s * 3) mod 24 + 1, '伟', '芳', '娜', '敏', '静', '磊', '洋', '艳',
                  '勇', '军', '杰', '娟', '涛', '明', '超', '秀英', '霞', '平', '刚', '桂英', '晓东', '雪梅', '志强', '丽华')),
       '147150153156159162', 1, 1001 + x.s, concat('139', lpad(10000 + 2 * x.s + c.seq, 8, '0')),
       1 + (x.s + c.seq) mod 2, date_sub(@today, interval 200 + x.s mod 300 day)
from (select seq as s from seq_0_to_9999 where seq < @n_shops) x join seq_0_to_1 c;

insert into posuser (FID, FStockID, FPosID)
select FID, FDeptID, 1 + (FID mod 2) from Employee where FID >= 10000;

-- products ------------------------------------------------------------------------

create temporary table demo_item (
  FTypeID int not null, FIdx int not null, FWord varchar(20) not null, FSpec varchar(20) not null,
  FUnit int not null, FRawType int not null, FBase decimal(10,2) not null,
  primary key (FTypeID, FIdx)
) default charset=gbk;

insert into demo_item values
  (101,0,'红烧牛肉面','120g',2,0,4.5),(101,1,'酸菜牛肉面','118g',2,0,4.5),(101,2,'鲜虾鱼板面','105g',2,0,4.0),(101,3,'自热米饭','260g',4,0,15.9),(101,4,'桶装拉面','140g',8,0,5.5),
  (102,0,'原味薯片','70g',2,0,7.9),(102,1,'五香瓜子','200g',2,0,9.8),(102,2,'牛肉干','100g',2,0,25.8),(102,3,'夹心海苔','40g',4,0,12.9),(102,4,'果汁软糖','120g',2,0,8.5),
  (103,0,'东北大米','5kg',2,0,39.9),(103,1,'花生油','5L',8,0,89.0),(103,2,'生抽酱油','500ml',3,0,9.9),(103,3,'陈醋','420ml',3,0,7.5),(103,4,'精制食盐','400g',2,0,2.5),
  (104,0,'苏打饼干','400g',4,0,12.8),(104,1,'蛋黄派','330g',4,0,15.5),(104,2,'夹心饼干','200g',6,0,6.9),(104,3,'手撕面包','400g',2,0,11.9),(104,4,'绿豆糕','250g',4,0,13.8),
  (201,0,'饮用天然水','550ml',3,0,2.0),(201,1,'纯净水','1.5L',3,0,3.5),(201,2,'苏打水','400ml',3,0,4.5),(201,3,'矿泉水','5L',8,0,9.9),(201,4,'山泉水','380ml',3,0,2.5),
  (202,0,'可乐','330ml',7,0,3.5),(202,1,'柠檬汽水','500ml',3,0,3.8),(202,2,'橙味汽水','600ml',3,0,3.5),(202,3,'无糖可乐','330ml',7,0,3.5),(202,4,'姜汁汽水','330ml',7,0,4.5),
  (203,0,'冰红茶','500ml',3,0,3.5),(203,1,'绿茶','500ml',3,0,3.5),(203,2,'橙汁','1L',3,0,12.9),(203,3,'乌龙茶','500ml',3,0,5.0),(203,4,'椰汁','245ml',7,0,4.5),
  (204,0,'纯牛奶','250ml',4,0,3.5),(204,1,'酸奶','200g',3,0,5.9),(204,2,'高钙牛奶','1L',4,0,13.5),(204,3,'早餐奶','250ml',4,0,3.9),(204,4,'乳酸菌饮品','100ml*5',6,0,9.9),
  (301,0,'清爽啤酒','500ml',7,0,4.5),(301,1,'纯生啤酒','500ml',7,0,6.5),(301,2,'小麦啤酒','330ml',3,0,8.8),(301,3,'黑啤','500ml',7,0,9.9),(301,4,'精酿啤酒','330ml',3,0,15.0),
  (302,0,'浓香白酒','500ml',3,0,128.0),(302,1,'清香白酒','475ml',3,0,68.0),(302,2,'小瓶白酒','100ml',3,0,15.0),(302,3,'酱香白酒','500ml',3,0,398.0),(302,4,'米酒','500ml',3,0,12.8),
  (303,0,'干红葡萄酒','750ml',3,0,88.0),(303,1,'干白葡萄酒','750ml',3,0,78.0),(303,2,'甜型红酒','750ml',3,0,58.0),(303,3,'起泡酒','750ml',3,0,98.0),(303,4,'桃红葡萄酒','750ml',3,0,68.0),
  (401,0,'洗发水','400ml',3,0,32.9),(401,1,'沐浴露','750ml',3,0,36.9),(401,2,'牙膏','120g',9,0,12.5),(401,3,'洗手液','300ml',3,0,15.9),(401,4,'护手霜','50g',9,0,19.9),
  (402,0,'抽纸','3层130抽',6,0,4.5),(402,1,'卷纸','10卷',6,0,25.9),(402,2,'湿巾','80片',6,0,9.9),(402,3,'手帕纸','10包',6,0,6.9),(402,4,'厨房用纸','2卷',6,0,12.9),
  (403,0,'洗衣液','2kg',3,0,35.9),(403,1,'洗洁精','1.5kg',3,0,15.9),(403,2,'消毒液','1L',3,0,18.9),(403,3,'洁厕灵','500g',3,0,9.9),(403,4,'洗衣粉','1.5kg',2,0,19.9),
  (501,0,'红富士苹果','散装',5,1,12.0),(501,1,'香蕉','散装',5,1,6.8),(501,2,'砂糖橘','散装',5,1,9.8),(501,3,'巨峰葡萄','散装',5,1,16.0),(501,4,'西瓜','散装',5,1,3.5),
  (502,0,'西红柿','散装',5,1,6.0),(502,1,'黄瓜','散装',5,1,5.0),(502,2,'土豆','散装',5,1,3.6),(502,3,'大白菜','散装',5,1,2.4),(502,4,'青椒','散装',5,1,7.0),
  (503,0,'猪里脊','散装',5,1,36.0),(503,1,'鸡胸肉','散装',5,1,22.0),(503,2,'鲜鸡蛋','30枚',4,0,25.9),(503,3,'牛腱子','散装',5,1,78.0),(503,4,'鸡翅中','散装',5,1,48.0),
  (601,0,'不锈钢汤锅','24cm',1,0,89.0),(601,1,'保鲜盒','3件套',4,0,29.9),(601,2,'菜刀','中号',1,0,39.9),(601,3,'砧板','中号',1,0,25.0),(601,4,'一次性筷子','50双',6,0,5.9),
  (602,0,'中性笔','0.5mm',9,0,2.5),(602,1,'笔记本','A5',1,0,6.9),(602,2,'橡皮擦','2块',1,0,1.5),(602,3,'胶带','4.8cm',1,0,3.9),(602,4,'计算器','12位',1,0,29.9),
  (603,0,'购物袋','大号',1,0,0.5),(603,1,'购物袋','中号',1,0,0.3),(603,2,'购物袋','小号',1,0,0.2),(603,3,'环保袋','无纺布',1,0,2.0),(603,4,'保鲜袋','100只',6,0,5.9);

-- product n: kind (n-1) mod 20, item ((n-1) div 20) mod 5, brand ((n-1) div 100) mod 8,
-- variant ((n-1) div 800) mod 6. Shopping bags (kind 603) are not merchandise: FSpecial.
insert into Product (FID, FManuID, FOriginalManuID, FBarcode, FBigTypeID, FTypeID, FName, FSName, FSName1,
    FUseSName, FUseSName1, FIsOwn, FSpec, FUnit, FProdNo, FBrand, FPackUnit, FPackNum, FProdArea,
    FInPrice, FWeightInPrice, FOutPrice, FMemberPrice, FGMargin, FMemberGMargin, FRawType, FPayment, FState,
    FInTaxRate, FOutTaxRate, FSize, FCooperate, FAssociatedCosts, FCostMethod, FProperty, FInProperty,
    FFirstInTime, FLastInTime, FFirstOutTime, FLastOutTime, FPoints, FTurnOver, FCreateTime, FCreateMan,
    FModiTime, FModiMan, FShelfLife, FSpecial, FOutPriceSign, FUpdateSign, FUpdateTime, FAllowInStock, FInfo,
    FBigUnitDistribut, FQualityGrade, FVolumeSize, FCustom1OutPrice, FCustom2OutPrice, FCustom3OutPrice,
    FCustom4OutPrice, FCustom1ModiTime, FCustom2ModiTime, FCustom3ModiTime, FCustom4ModiTime, FSeries)
select n, manu, 1 + n * 11 mod 20, concat('69', lpad(n, 11, '0')), big, kind, name, left(name, 8), null,
       0, 0, if(brand = 1, 1, 0), spec, unit, concat('HH', lpad(n, 6, '0')), brand, 1 + n mod 4, 6 + 6 * (n mod 4),
       elt(n mod 8 + 1, '广东', '福建', '浙江', '山东', '四川', '河南', '黑龙江', '云南'),
       inprice, if(rawtype = 1, inprice, null), outprice, round(outprice * 0.95, 2),
       round((outprice - inprice) / outprice, 4), round((outprice * 0.95 - inprice) / (outprice * 0.95), 4),
       rawtype, 1 + n mod 4, case n mod 50 when 0 then 3 when 1 then 2 when 2 then 4 else 1 end,
       if(big = 5, 0.09, 0.13), if(big = 5, 0.09, 0.13), null, if(n mod 9 = 0, 2, 1), 0,
       if(n mod 4 = 0, 1, 0), 1 + n mod 3, 1 + n mod 3,
       date_sub(@today, interval 30 + n mod 900 - 5 day) + interval 9 hour,
       date_sub(@today, interval 1 + n mod 20 day) + interval 10 hour,
       date_sub(@today, interval 30 + n mod 900 - 7 day) + interval 11 hour,
       date_sub(@today, interval 1 + n mod 5 day) + interval 20 hour,
       round(outprice, 0), 10 + n mod 50,
       date_sub(@today, interval 30 + n mod 900 day) + interval 9 hour, 5,
       date_sub(@today, interval n mod 30 day) + interval 15 hour, 5,
       case big when 5 then 7 when 2 then 270 when 3 then 720 else 365 end,
       if(kind = 603, 1, 0), n mod 2, 1, date_sub(@today, interval n mod 30 day) + interval 16 hour, 1,
       if(n mod 13 = 0, concat('会员价', round(outprice * 0.95, 2), '元'), null),
       0, if(big = 5, '一级', null), null, null, null, null, null, null, null, null, null,
       if(brand = 1, '澄源优选', null)
from (select s.seq as n, i.FTypeID as kind, i.FTypeID div 100 as big, i.FSpec as spec, i.FUnit as unit,
             i.FRawType as rawtype, 1 + ((s.seq - 1) div 100) mod 8 as brand,
             1 + s.seq * 7 mod 30 as manu,
             concat(if(i.FTypeID div 100 = 5, '',
                       elt(((s.seq - 1) div 100) mod 8 + 1, '澄源', '岳丰', '禾丰', '云溪', '青禾', '南泉', '北岭', '金穗')),
                    i.FWord,
                    elt(((s.seq - 1) div 800) mod 6 + 1, '', '(精选)', '(家庭装)', '(特惠装)', '(礼盒)', '(新品)')) as name,
             round(i.FBase * (1 + (s.seq * 7 mod 21 - 10) / 100), 1) as outprice,
             round(round(i.FBase * (1 + (s.seq * 7 mod 21 - 10) / 100), 1) * (0.68 + s.seq * 13 mod 15 / 100), 2) as inprice
      from seq_1_to_1000000 s
      join demo_item i
        on i.FTypeID = elt((s.seq - 1) mod 20 + 1, 101, 102, 103, 104, 201, 202, 203, 204, 301, 302, 303,
                           401, 402, 403, 501, 502, 503, 601, 602, 603)
       and i.FIdx = ((s.seq - 1) div 20) mod 5
      where s.seq <= @n_products) x;

-- which shop carries what, with stock limits -----------------------------------------

insert into prodshop (FStockID, FProdID, FOperat, FStockLowerNum, FStockUpperNum, FModiTime_LowUp, FModiMan_LowUp)
select FStockID, FProdID, if((j * 7 + FStockID) mod 20 = 0, 0, 1), 2 + h mod 8,
       if((h div 8) mod 15 = 0, null, 2 + h mod 8 + 6 + (h div 8) mod 30),
       if((h div 256) mod 4 = 0, date_sub(@today, interval 1 + h mod 60 day) + interval 10 hour, null),
       if((h div 256) mod 4 = 0, 1, null)
from (select b.FID as FStockID, j.seq as j, j.seq * @carry_mod + (b.FID - 1001) mod @carry_mod + 1 as FProdID,
             crc32(concat(b.FID, '/', j.seq)) as h
      from bicstock b join seq_0_to_999999 j on j.seq < @carry_n
      where b.FIsShop = 1) x;

insert into Stock (FStockID, FProdID, FNum, FMoney, FLastInTime)
select a.FStockID, a.FProdID, h mod 60, round(h mod 60 * p.FInPrice, 2),
       date_sub(@today, interval 1 + h mod 15 day) + interval 7 hour
from (select FStockID, FProdID, crc32(concat(FStockID, ':', FProdID)) as h from prodshop where FOperat = 1) a
join Product p on p.FID = a.FProdID;

-- the distribution warehouse keeps every product
insert into Stock (FStockID, FProdID, FNum, FMoney, FLastInTime)
select 1, FID, crc32(concat('w', FID)) mod 3000, round(crc32(concat('w', FID)) mod 3000 * FInPrice, 2),
       date_sub(@today, interval 1 + FID mod 10 day) + interval 6 hour
from Product;

-- price-adjustment schedules: one every two weeks over the last year, numbered by their
-- first day; plus an ad-hoc adjustment (number 0), one without number and an old one.
insert into adjustpricem (FID, FScheduleNumber, FCreatetime, FCreateMan, FStartTime, FEndTime, FAdjustReason, FMemo)
select seq + 1, date_format(date_sub(@today, interval seq * 14 day), '%Y%m%d') + 0,
       date_sub(@today, interval seq * 14 + 3 day) + interval 14 hour, 1,
       date_sub(@today, interval seq * 14 day), date_sub(@today, interval seq * 14 - 13 day) + interval 86399 second,
       1, concat(date_format(date_sub(@today, interval seq * 14 day), '%c月%e日'), '档期促销')
from seq_0_to_25;
insert into adjustpricem (FID, FScheduleNumber, FCreatetime, FCreateMan, FStartTime, FEndTime, FAdjustReason, FMemo) values
  (90, 0,    date_sub(@today, interval 20 day) + interval 9 hour, 1, null, null, 2, '进价变动调价'),
  (91, null, date_sub(@today, interval 40 day) + interval 9 hour, 1, null, null, 3, '竞争调价'),
  (92, date_format(date_sub(@today, interval 400 day), '%Y%m%d') + 0,
       date_sub(@today, interval 403 day) + interval 9 hour, 1,
       date_sub(@today, interval 400 day), date_sub(@today, interval 387 day), 1, '去年档期促销');

insert into adjustpriced (FID, FProdID, FOldPrice, FNewPrice)
select m.FID, p.FID, p.FOutPrice, round(p.FOutPrice * 0.9, 1)
from adjustpricem m
join seq_0_to_99999 i on i.seq < @sched_products
join Product p on p.FID = 1 + (m.FID * 7919 + i.seq * @sched_step) mod @n_products;

-- best sellers ---------------------------------------------------------------------
-- A shop sells most of its turnover from a few products: @core_n per shop, taken one per
-- kind in the order of the chain's busiest kinds, then a second one per kind, and so on; which
-- product of a kind depends on the shop. Four lines in five are best sellers, the higher ranks
-- about three times as often as the lowest; these are also the products each shop plans.

create temporary table demo_core (
  FStockID int not null, r int not null, FProdID int not null,
  primary key (FStockID, r), unique key (FStockID, FProdID)
);
insert into demo_core (FStockID, r, FProdID)
select FStockID, r, FProdID
from (select FStockID, FProdID, row_number() over (partition by FStockID order by nth, kind_rank) - 1 as r
      from (select ps.FStockID, ps.FProdID,
                   field(p.FTypeID, 201, 202, 204, 101, 102, 203, 502, 501, 503, 301, 104, 402, 103, 401,
                         403, 302, 303, 601, 602) as kind_rank,
                   row_number() over (partition by ps.FStockID, p.FTypeID
                                      order by crc32(concat(ps.FStockID, '^', ps.FProdID)), ps.FProdID) as nth
            from prodshop ps
            join Product p on p.FID = ps.FProdID and p.FSpecial = 0 and p.FState in (1, 4)
            where ps.FOperat = 1) x
      where kind_rank > 0) y
where r < @core_n;

-- till receipts: today's and those of the last @out_days days ----------------------
-- Shops open 08:00 to 21:00, those with s mod 4 = 0 round the clock. Receipt numbers follow
-- the day offset, not the date, so a day's receipts are the same whatever the day of loading:
-- the last @rcpt_days days first (oldest first), then today, then the older days, whose
-- receipts only make up their sales-out. A receipt is in the database once uploaded, 1 to 21
-- minutes after the sale, so none comes after @load_time; the shops with s mod 4 = 3 upload
-- at closing and have none for today, so today's plan statistics show shops without sales.

create temporary table demo_rcpt (
  FID int not null primary key, FStockID int not null, k int not null, d int not null,
  FCreateTime datetime not null, FUpLoadTime datetime not null
);

insert into demo_rcpt (FID, FStockID, k, d, FCreateTime, FUpLoadTime)
select FID, FStockID, k, d, FCreateTime, FCreateTime + interval (60 + FID mod 1200) second
from (select 1000001 + ((case when r.seq = 0 then @rcpt_days when r.seq <= @rcpt_days then @rcpt_days - r.seq
                              else r.seq end) * @n_shops + b.FID - 1001) * @rcpt_per_day + k.seq as FID,
             b.FID as FStockID, k.seq as k, r.seq as d,
             date_sub(@today, interval r.seq day)
               + interval (if((b.FID - 1001) mod 4 = 0, 0, 28800)
                           + k.seq * floor(if((b.FID - 1001) mod 4 = 0, 86400, 46800) / @rcpt_per_day)
                           + crc32(concat(r.seq, ',', b.FID, ',', k.seq))
                             mod floor(if((b.FID - 1001) mod 4 = 0, 86400, 46800) / @rcpt_per_day)) second as FCreateTime
      from seq_0_to_10000 r
      join bicstock b on b.FIsShop = 1
      join seq_0_to_99999 k on k.seq < @rcpt_per_day
      where r.seq <= @out_days and (r.seq > 0 or (b.FID - 1001) mod 4 <> 3)) x
where FCreateTime + interval (60 + FID mod 1200) second <= @load_time;

-- 1 to 5 lines a receipt; FDiscount is per unit, one line in twelve 10 per cent off
create temporary table demo_line (
  FID int not null, FLine int not null, FProdID int not null, FOutPrice double not null, FInPrice double null,
  FDiscount double not null, FNum double not null, FDReceivable double not null, FMaxNum double null,
  primary key (FID, FLine)
);

insert into demo_line (FID, FLine, FProdID, FOutPrice, FInPrice, FDiscount, FNum, FDReceivable, FMaxNum)
select FID, FLine, FProdID, FOutPrice, FInPrice, FDiscount, FNum,
       round(FNum * (FOutPrice - FDiscount), 2), FNum + extra
from (select g.FID, g.FLine, p.FID as FProdID, p.FOutPrice, p.FInPrice,
             if(g.h mod 12 = 0, round(p.FOutPrice * 0.1, 2), 0) as FDiscount,
             if(p.FRawType = 1, round(0.2 + (g.h div 7) mod 250 / 100, 3), 1 + (g.h div 7) mod 4) as FNum,
             if((g.h div 5) mod 15 = 0, 1 + (g.h div 3) mod 3, 0) as extra
      from (select r.FID, r.FStockID, l.seq as FLine, crc32(concat(r.FID, '-', l.seq)) as h,
                   crc32(concat(r.FID, '*', l.seq)) as h2
            from demo_rcpt r join seq_1_to_5 l on l.seq <= 1 + r.FID mod 5) g
      left join demo_core c
        on g.h2 mod 5 < 4 and c.FStockID = g.FStockID
       and c.r = least((g.h2 div 5) mod @core_n, (g.h2 div 2000) mod (2 * @core_n))
      -- otherwise any product the shop carries
      join Product p
        on p.FID = ifnull(c.FProdID, (g.h2 div 7) mod @carry_n * @carry_mod + (g.FStockID - 1001) mod @carry_mod + 1)) q;

insert into ShopRecentSalesD (FID, FLine, FProdID, FOutPrice, FInPrice, FDiscount, FNum, FDReceivable, FMaxNum)
select l.FID, l.FLine, l.FProdID, l.FOutPrice, l.FInPrice, l.FDiscount, l.FNum, l.FDReceivable, l.FMaxNum
from demo_rcpt r join demo_line l on l.FID = r.FID
where r.d <= @rcpt_days;

insert into ShopRecentSalesM (FID, FStockID, FPosID, FCreateMan, FChecker, FCreateTime, FUpLoadTime, FSrcID,
    FMemberID, FRMB, FCreditCard, FCoupons, FHK, FOther, FShouldMoney)
select r.FID, r.FStockID, 1 + r.k mod 2, 10000 + 2 * (r.FStockID - 1001) + r.k mod 2,
       if(t.disc > 0, 10000 + 2 * (r.FStockID - 1001), null),
       r.FCreateTime, r.FUpLoadTime, null,
       if(r.FID mod 3 = 0, 600000 + r.FID mod 9000, null),
       if(r.FID mod 10 in (7, 8), t.total, 0), if(r.FID mod 10 = 9, t.total, 0), 0,
       if(r.FID mod 10 < 4, t.total, 0), if(r.FID mod 10 in (4, 5, 6), t.total, 0), t.total
from demo_rcpt r
join (select FID, sum(FDReceivable) as total, sum(FDiscount) as disc from ShopRecentSalesD group by FID) t
  on t.FID = r.FID;

-- sales-out ------------------------------------------------------------------------
-- A sale (FOutTypeID 6) is the day's sum of a product's receipt lines in a shop, stamped with
-- its last sale: FOutMoney what the receipts took, FDiscount their discounts (quantity times
-- discount per unit), the prices and the cost from the product. The tills round each line to
-- cents, so FOutMoney + FDiscount can be a cent or two off FNum * FOutPrice. Today's rows go
-- in last, so that the rows of the other days keep their FID whatever the time of loading.

create temporary table demo_sold (
  d int not null, FStockID int not null, FProdID int not null, FDate datetime not null,
  FNum decimal(14,3) not null, FOutMoney decimal(14,2) not null, FDiscount decimal(14,2) not null,
  primary key (d, FStockID, FProdID)
);
insert into demo_sold
select r.d, r.FStockID, l.FProdID, max(r.FCreateTime), round(sum(l.FNum), 3), round(sum(l.FDReceivable), 2),
       round(sum(l.FNum * l.FDiscount), 2)
from demo_rcpt r join demo_line l on l.FID = r.FID
group by r.d, r.FStockID, l.FProdID;

insert into StockProdKindOut (FDate, FStockID, FProdID, FOutTypeID, FNum, FInPrice, FOutPrice,
    FInMoney, FCostMoney, FOutMoney, FDiscount)
select s.FDate, s.FStockID, s.FProdID, 6, s.FNum, p.FInPrice, p.FOutPrice,
       round(s.FNum * p.FInPrice, 2), round(s.FNum * p.FInPrice / (1 + p.FInTaxRate), 2), s.FOutMoney, s.FDiscount
from demo_sold s join Product p on p.FID = s.FProdID
where s.d > 0
order by s.FDate, s.FStockID, s.FProdID;

-- A week around the same day a year ago sells what the same day this year sells (d below: the
-- same quantities and times) at last year's prices, 3 to 15 per cent lower by shop, so
-- yesterday's comparison with last year reads like a growing chain's, not like noise. No
-- receipts are kept from then: the amounts follow from the prices as in out type 7.
create temporary table demo_days (
  FDay date not null primary key, d int not null, ago tinyint not null default 0
);
insert into demo_days
select date_sub(@today, interval seq day), seq, 0 from seq_1_to_10000 where seq <= @out_days;
insert ignore into demo_days
select x.FDay, if(x.d > 0, x.d, x.d + 7), 1
from (select y.FDay, datediff(@today, y.FDay + interval 1 year) as d
      from (select date_add(date_sub(date_sub(@today, interval 1 day), interval 1 year), interval seq - 3 day) as FDay
            from seq_0_to_6) y) x;

insert into StockProdKindOut (FDate, FStockID, FProdID, FOutTypeID, FNum, FInPrice, FOutPrice,
    FInMoney, FCostMoney, FOutMoney, FDiscount)
select FDate, FStockID, FProdID, 6, FNum, FInPrice, FOutPrice,
       round(FNum * FInPrice, 2), round(FNum * FInPrice / (1 + FInTaxRate), 2),
       round(FNum * FOutPrice, 2) - FDiscount, FDiscount
from (select timestamp(dd.FDay) + interval time_to_sec(s.FDate) second as FDate, s.FStockID, s.FProdID, s.FNum,
             round(p.FInPrice * pf, 4) as FInPrice, round(p.FOutPrice * pf, 2) as FOutPrice, p.FInTaxRate,
             round(s.FDiscount * pf, 2) as FDiscount
      from (select dd.FDay, dd.d, b.FID, 0.85 + (b.FID mod 7) * 0.02 as pf
            from demo_days dd join bicstock b on b.FIsShop = 1 where dd.ago = 1) dd
      join demo_sold s on s.d = dd.d and s.FStockID = dd.FID
      join Product p on p.FID = s.FProdID) q
order by FDate, FStockID, FProdID;

-- Other stock movements out (FOutTypeID 7): about three a shop and day on the days above, and
-- this morning (08:00 to 12:00) up to the load time, none in the shops that upload at closing.
insert into StockProdKindOut (FDate, FStockID, FProdID, FOutTypeID, FNum, FInPrice, FOutPrice,
    FInMoney, FCostMoney, FOutMoney, FDiscount)
select FDate, FStockID, FProdID, 7, FNum, FInPrice, FOutPrice,
       round(FNum * FInPrice, 2), round(FNum * FInPrice / (1 + FInTaxRate), 2),
       round(FNum * FOutPrice, 2) - if(disc, round(FNum * FOutPrice * 0.1, 2), 0),
       if(disc, round(FNum * FOutPrice * 0.1, 2), 0)
from (select g.FDay + interval (28800 + g.h mod 46800) second as FDate, g.FStockID, p.FID as FProdID,
             if(p.FRawType = 1, round(0.2 + (g.h div 11) mod 300 / 100, 3),
                1 + (g.h div 11) mod 6 + if((g.h div 13) mod 10 = 0, 10, 0)) as FNum,
             round(p.FInPrice * g.pf, 4) as FInPrice, round(p.FOutPrice * g.pf, 2) as FOutPrice,
             p.FInTaxRate, (g.h div 17) mod 10 = 0 as disc
      from (select dd.FDay, b.FID as FStockID,
                   if(dd.ago, 0.85 + (b.FID mod 7) * 0.02, 1) as pf,
                   crc32(concat(dd.d, ',', b.FID, ',', i.seq)) as h,
                   (i.seq * @out_step + dd.d * 37 + b.FID * 11) mod @carry_n as j
            from demo_days dd
            join bicstock b on b.FIsShop = 1
            join seq_0_to_99999 i on i.seq < @out_per_day) g
      join Product p on p.FID = g.j * @carry_mod + (g.FStockID - 1001) mod @carry_mod + 1
      where (g.h div 7) mod 25 = 0) q;

-- today so far
insert into StockProdKindOut (FDate, FStockID, FProdID, FOutTypeID, FNum, FInPrice, FOutPrice,
    FInMoney, FCostMoney, FOutMoney, FDiscount)
select s.FDate, s.FStockID, s.FProdID, 6, s.FNum, p.FInPrice, p.FOutPrice,
       round(s.FNum * p.FInPrice, 2), round(s.FNum * p.FInPrice / (1 + p.FInTaxRate), 2), s.FOutMoney, s.FDiscount
from demo_sold s join Product p on p.FID = s.FProdID
where s.d = 0
order by s.FDate, s.FStockID, s.FProdID;

insert into StockProdKindOut (FDate, FStockID, FProdID, FOutTypeID, FNum, FInPrice, FOutPrice,
    FInMoney, FCostMoney, FOutMoney, FDiscount)
select FDate, FStockID, FProdID, 7, FNum, FInPrice, FOutPrice,
       round(FNum * FInPrice, 2), round(FNum * FInPrice / (1 + FInTaxRate), 2),
       round(FNum * FOutPrice, 2) - if(disc, round(FNum * FOutPrice * 0.1, 2), 0),
       if(disc, round(FNum * FOutPrice * 0.1, 2), 0)
from (select timestamp(@today) + interval (28800 + g.h mod 14400) second as FDate, g.FStockID, p.FID as FProdID,
             if(p.FRawType = 1, round(0.2 + (g.h div 11) mod 300 / 100, 3),
                1 + (g.h div 11) mod 6 + if((g.h div 13) mod 10 = 0, 10, 0)) as FNum,
             p.FInPrice, p.FOutPrice, p.FInTaxRate, (g.h div 17) mod 10 = 0 as disc
      from (select b.FID as FStockID, crc32(concat('0,', b.FID, ',', i.seq)) as h,
                   (i.seq * @out_step + b.FID * 11) mod @carry_n as j
            from bicstock b
            join seq_0_to_99999 i on i.seq < greatest(1, @out_per_day div 2)
            where b.FIsShop = 1 and (b.FID - 1001) mod 4 <> 3) g
      join Product p on p.FID = g.j * @carry_mod + (g.FStockID - 1001) mod @carry_mod + 1
      where (g.h div 7) mod 25 = 0) q
where FDate <= @load_time
order by FDate, FStockID, FProdID;

-- One product name with a quote and a backslash, so that conditions on product names are
-- escaped end to end: a plain crisps product sold yesterday by the shops and at their tills.
update Product p
join (select o.FProdID
      from StockProdKindOut o
      join ShopRecentSalesD d on d.FProdID = o.FProdID
      join ShopRecentSalesM m on m.FID = d.FID
       and m.FCreateTime >= date_sub(@today, interval 1 day) and m.FCreateTime < @today
      join Product x on x.FID = o.FProdID and x.FTypeID = 102 and x.FName like '%原味薯片'
      where o.FOutTypeID = 6 and o.FDate >= date_sub(@today, interval 1 day) and o.FDate < @today
      order by o.FProdID limit 1) y on y.FProdID = p.FID
set p.FName = 'Lay''s原味薯片\\经典装';

-- daily sales plans from @plan_days days back to tomorrow -----------------------------
-- Each shop plans its @plan_products best sellers every day: the average daily sales of the
-- seven days before (as the plan page shows it; tomorrow's from the same week as today's,
-- today being incomplete) times 0.75 to 1.25, one decimal; 1 where nothing sold.

create temporary table demo_plan_days (
  o int not null primary key, FDate datetime not null, FEnd date not null
);
insert into demo_plan_days
select seq, timestamp(date_add(@today, interval 1 - seq day)),
       least(date_add(@today, interval 1 - seq day), @today)
from seq_0_to_10000 where seq <= @plan_days + 1;

-- the best sellers' daily sales first: summing the weeks straight from the sales-out rows
-- is far slower. Read by day: the new table has no statistics yet, and the optimiser would
-- otherwise look up every best seller's days one by one.
create temporary table demo_core_daily (
  FDay date not null, FStockID int not null, FProdID int not null, FNum decimal(14,3) not null,
  primary key (FDay, FStockID, FProdID)
);
insert into demo_core_daily
select date(o.FDate), o.FStockID, o.FProdID, sum(o.FNum)
from StockProdKindOut o
straight_join demo_core c on c.FStockID = o.FStockID and c.FProdID = o.FProdID and c.r < @plan_products
where o.FOutTypeID = 6 and o.FDate >= date_sub(@today, interval @plan_days + 7 day) and o.FDate < @today
group by date(o.FDate), o.FStockID, o.FProdID;

create temporary table demo_plan_sold (
  FDate datetime not null, FStockID int not null, FProdID int not null, FNum decimal(14,3) not null,
  primary key (FDate, FStockID, FProdID)
);
insert into demo_plan_sold
select pd.FDate, s.FStockID, s.FProdID, sum(s.FNum)
from demo_plan_days pd
join demo_core_daily s on s.FDay >= date_sub(pd.FEnd, interval 7 day) and s.FDay < pd.FEnd
group by pd.FDate, s.FStockID, s.FProdID;

insert into SalePlan_EveryGoods (FDate, FStockID, FProdID, FPlanNum, FCreateMan, FCreateTime, FModiMan, FModiTime)
select FDate, FStockID, FProdID, if(n = 0, 1, greatest(0.1, round(n / 7 * (0.75 + h mod 51 / 100), 1))), 1,
       FDate - interval 2 day + interval 9 hour,
       if((h div 24) mod 5 = 0, 10000 + 2 * (FStockID - 1001), null),
       if((h div 24) mod 5 = 0, FDate - interval 1 day + interval (36000 + h mod 28800) second, null)
from (select pd.FDate, c.FStockID, c.FProdID, ifnull(s.FNum, 0) as n,
             crc32(concat(pd.o, '#', c.FStockID, '#', c.r)) as h
      from demo_plan_days pd
      join demo_core c on c.r < @plan_products
      left join demo_plan_sold s on s.FDate = pd.FDate and s.FStockID = c.FStockID and s.FProdID = c.FProdID) x;

drop temporary table demo_item, demo_core, demo_rcpt, demo_line, demo_sold, demo_days, demo_plan_days,
  demo_core_daily, demo_plan_sold;
set unique_checks = 1;

-- Fresh statistics: with those of the empty tables the optimiser picks poor join orders.
analyze table Employee, bicstock, Product, prodshop, Stock, adjustpricem, adjustpriced, StockProdKindOut,
  ShopRecentSalesM, ShopRecentSalesD, SalePlan_EveryGoods;
