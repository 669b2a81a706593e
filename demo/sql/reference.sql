-- Reference rows that do not depend on the scale: modules, column definitions (see
-- modulefield.sql), type dictionaries, parameters, head office and departments, product
-- kinds, suppliers, the demo accounts and their rights.

set names gbk;

insert into sysparameter (FID, FName, FValue, FMemo) values
  (60, '报表最长查询月数', 12, '起始日期不早于本月1日往前推的月数'),
  (61, '销售计划可修改天数', 0, '只允许修改当天的计划');

insert into module (FID, FName, FSign, FParentID, FOrder) values
  (1,   '商品信息查询',             'FmProduct',               0, 10),
  (2,   '供应商信息',               'FmManufacturer',          0, 20),
  (5,   '员工信息',                 'FmEmployee',              0, 30),
  (48,  '近期收银数据查询',         'FmShopSalesMX',           0, 40),
  (71,  '商品出库(销售)汇总',       'FmShopProdOutTJ',         0, 50),
  (101, '各店配货上下限',           'FmStockLowerUpperNum',    0, 60),
  (179, '各店销售计划-每日各商品',  'FmSalePlan_EveryGoods',   0, 70),
  (180, '各店销售计划-统计',        'FmSalePlan_EveryGoodsTJ', 0, 80);

insert into systype (FTypeName, FItemID, FValue) values
  ('ProdState', 1, '正常'), ('ProdState', 2, '暂停进货'), ('ProdState', 3, '淘汰'), ('ProdState', 4, '新品'),
  ('ProdCooperate', 1, '购销'), ('ProdCooperate', 2, '代销'), ('ProdCooperate', 3, '联营'), ('ProdCooperate', 4, '租赁'),
  ('ProdRawType', 0, '标准'), ('ProdRawType', 1, '称重'), ('ProdRawType', 2, '计件'),
  ('Payment', 1, '月结30天'), ('Payment', 2, '月结60天'), ('Payment', 3, '现结'), ('Payment', 4, '货到付款'),
  ('ProdUnit', 1, '个'), ('ProdUnit', 2, '袋'), ('ProdUnit', 3, '瓶'), ('ProdUnit', 4, '盒'), ('ProdUnit', 5, '千克'),
  ('ProdUnit', 6, '包'), ('ProdUnit', 7, '罐'), ('ProdUnit', 8, '桶'), ('ProdUnit', 9, '支'), ('ProdUnit', 10, '箱'),
  ('ProdBrand', 1, '澄源'), ('ProdBrand', 2, '岳丰'), ('ProdBrand', 3, '禾丰'), ('ProdBrand', 4, '云溪'),
  ('ProdBrand', 5, '青禾'), ('ProdBrand', 6, '南泉'), ('ProdBrand', 7, '北岭'), ('ProdBrand', 8, '金穗'),
  ('PackUnit', 1, '箱'), ('PackUnit', 2, '件'), ('PackUnit', 3, '提'), ('PackUnit', 4, '包'),
  ('ProdCostMethod', 0, '价外税'), ('ProdCostMethod', 1, '价内税'),
  ('ProdProperty', 1, '普通'), ('ProdProperty', 2, '促销'), ('ProdProperty', 3, '季节'),
  ('ProdInProperty', 1, '统配'), ('ProdInProperty', 2, '直送'), ('ProdInProperty', 3, '越库'),
  ('OutPriceSign', 0, '统一售价'), ('OutPriceSign', 1, '门店定价'),
  ('UpdateSign', 0, '未下传'), ('UpdateSign', 1, '已下传'),
  ('AdjustReason', 1, '档期促销'), ('AdjustReason', 2, '进价变动'), ('AdjustReason', 3, '竞争调价'),
  ('ShopBillType', 1, '销售'), ('ShopBillType', 2, '退货'), ('ShopBillType', 3, '赠送'),
  ('system', 1, '1,商品'), ('system', 2, '2,门店'), ('system', 3, '3,供应商'), ('system', 4, '4,员工');

-- FID 0 is head office itself (not a shop); 9999 holds the head-office departments;
-- 1 is the distribution warehouse. Areas and shops come with the seed.
insert into bicstock (FID, FName, FParentID, FIsShop, FIsWarehouse) values
  (0,    '总部',         -1,   0, 0),
  (1,    '配送中心仓库', 0,    0, 1),
  (9999, '总部职能部门', 0,    0, 0),
  (9901, '信息部',       9999, 0, 0),
  (9902, '采购部',       9999, 0, 0),
  (9903, '财务部',       9999, 0, 0),
  (9904, '营运部',       9999, 0, 0);

insert into ProdKind (FID, FName, FParentID) values
  (1, '食品', 0), (2, '饮料', 0), (3, '酒水', 0), (4, '日化', 0), (5, '生鲜', 0), (6, '百货', 0),
  (101, '方便食品', 1), (102, '休闲零食', 1), (103, '粮油调味', 1), (104, '饼干糕点', 1),
  (201, '饮用水', 2), (202, '碳酸饮料', 2), (203, '果汁茶饮', 2), (204, '乳品', 2),
  (301, '啤酒', 3), (302, '白酒', 3), (303, '葡萄酒', 3),
  (401, '洗护用品', 4), (402, '纸品', 4), (403, '清洁用品', 4),
  (501, '水果', 5), (502, '蔬菜', 5), (503, '肉禽蛋', 5),
  (601, '厨具', 6), (602, '文具', 6), (603, '购物袋', 6);

-- Supplier 1 is the shops' own purchasing, kept out of the sales reports (FSpecial).
insert into Manufacturer (FID, FName, FSpecial, FContact, FTel) values
  (1,  '门店自采(内部)',       1, '', ''),
  (2,  '澄源食品有限公司',     0, '陈经理', '020-81230002'),
  (3,  '岳丰饮品有限公司',     0, '李经理', '020-81230003'),
  (4,  '禾丰粮油贸易公司',     0, '王经理', '020-81230004'),
  (5,  '云溪乳业有限公司',     0, '赵经理', '020-81230005'),
  (6,  '青禾日化有限公司',     0, '钱经理', '020-81230006'),
  (7,  '南泉酒业有限公司',     0, '孙经理', '020-81230007'),
  (8,  '北岭果蔬合作社',       0, '周经理', '020-81230008'),
  (9,  '金穗食品商行',         0, '吴经理', '020-81230009'),
  (10, '澄岳百货批发部',       0, '郑经理', '020-81230010'),
  (11, '东篱纸业有限公司',     0, '冯经理', '020-81230011'),
  (12, '西岸饮料有限公司',     0, '褚经理', '020-81230012'),
  (13, '嘉和调味品厂',         0, '卫经理', '020-81230013'),
  (14, '瑞丰肉类加工厂',       0, '蒋经理', '020-81230014'),
  (15, '晨光文具经销部',       0, '沈经理', '020-81230015'),
  (16, '安康清洁用品公司',     0, '韩经理', '020-81230016'),
  (17, '恒通贸易有限公司',     0, '杨经理', '020-81230017'),
  (18, '福满门食品厂',         0, '朱经理', '020-81230018'),
  (19, '海川水业有限公司',     0, '秦经理', '020-81230019'),
  (20, '明德烘焙有限公司',     0, '尤经理', '020-81230020'),
  (21, '远山茶业有限公司',     0, '许经理', '020-81230021'),
  (22, '德隆酒类经销商',       0, '何经理', '020-81230022'),
  (23, '乐家厨具有限公司',     0, '吕经理', '020-81230023'),
  (24, '绿野蔬菜基地',         0, '施经理', '020-81230024'),
  (25, '鲜达禽蛋有限公司',     0, '张经理', '020-81230025'),
  (26, '旺旺来零食批发',       0, '孔经理', '020-81230026'),
  (27, '一品面业有限公司',     0, '曹经理', '020-81230027'),
  (28, '佳洁塑料制品厂',       0, '严经理', '020-81230028'),
  (29, '润田果汁有限公司',     0, '华经理', '020-81230029'),
  (30, '新禾商贸有限公司',     0, '金经理', '020-81230030');

insert into OriginalManufacturer (FID, FName) values
  (1, '澄源食品一厂'), (2, '岳丰饮品二厂'), (3, '禾丰粮油加工厂'), (4, '云溪乳品厂'),
  (5, '青禾日化制造厂'), (6, '南泉酿酒厂'), (7, '北岭果蔬基地'), (8, '金穗食品厂'),
  (9, '东篱造纸厂'), (10, '西岸饮料厂'), (11, '嘉和调味品厂'), (12, '瑞丰肉联厂'),
  (13, '晨光文具厂'), (14, '安康化工厂'), (15, '明德烘焙工坊'), (16, '远山茶厂'),
  (17, '乐家五金厂'), (18, '一品面粉厂'), (19, '佳洁塑料厂'), (20, '润田果汁厂');

insert into Cust (FID, FName) values
  (1, '散客'), (2, '团购客户-澄岳物业'), (3, '团购客户-禾丰学校'), (4, '会员客户');

insert into DistributionArea (FID, FName, FTypeID) values
  (1, '市区配送线', 1), (2, '郊区配送线', 1), (3, '省内干线', 2);

-- Demo accounts. Every password is 123456, stored encoded: each character's code
-- times three, in decimal, concatenated.
set @demo_pwd = '147150153156159162';
insert into Employee (FID, FNo, FName, FPwd, FIsInvocation, FDeptID, FMobile, FSex, FCreateTime) values
  (1, 8001, '周明远', @demo_pwd, 1, 0,    '13800000001', 1, '2019-03-01 09:00:00'),
  (2, 8002, '陈嘉怡', @demo_pwd, 1, 11,   '13800000002', 2, '2019-03-01 09:00:00'),
  (3, 8003, '王立群', @demo_pwd, 1, 101,  '13800000003', 1, '2019-03-01 09:00:00'),
  (4, 8004, '赵海峰', @demo_pwd, 1, 1001, '13800000004', 1, '2019-03-01 09:00:00'),
  (5, 8005, '孙晓雯', @demo_pwd, 1, 9901, '13800000005', 2, '2019-03-01 09:00:00'),
  (6, 8006, '吴建国', @demo_pwd, 0, 0,    '13800000006', 1, '2019-03-01 09:00:00'),
  (7, 8007, '郑佳宁', @demo_pwd, 1, 1002, '1380000',     2, '2019-03-01 09:00:00'),
  (8, 8008, '何子轩', @demo_pwd, 1, 1003, '13800000008', 1, '2019-03-01 09:00:00');

-- Rights: 8001 query everywhere, modify on the two editing pages (no page adds or deletes,
-- so no one is granted that); 8002 query only; 8003 query and modify; 8004 (shop) query and
-- modify on the shop's modules; 8005 query on a few; 8008 none.
insert into backgrounduserpower (FEmplID, FModuleID, FQueryRit, FAddRit, FDelRit, FModifyRit,
    FPrintPreviewRit, FPrintRit, FCheckRit, FBatchReturnRit, FEduceRit, FSendRit, FInPriceRit, FOtherRit)
  select 1, FID, 1, 0, 0, FID in (101, 179), 1, 1, 1, 1, 1, 1, 1, 1 from module
  union all select 2, FID, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 from module where FID in (1, 48, 71, 101, 179, 180)
  union all select 3, FID, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0 from module where FID in (1, 48, 71, 101, 179, 180)
  union all select 4, FID, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 from module where FID in (48, 71, 101, 179)
  union all select 5, FID, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 from module where FID in (1, 71, 180)
  union all select 6, FID, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 from module where FID in (1, 48, 71, 101, 179, 180)
  union all select 7, FID, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 from module where FID in (1, 48, 71, 101, 179, 180);

-- A device head office has banned; the client's own device gets its row at the first
-- phone verification (see demo/README.md for banning it).
insert into workstation (FHardware, FExplain, FIsUse, FProgUpdateTime, FEmplID, FCreateTime, FCreateMan, FModiTime, FModiMan, FLoginCount)
  values ('0000000000000000000000000000dead', 'WINDOWS_PPC', -1, '2020-01-01 00:00:00', 1, '2020-01-01 00:00:00', 1, '2020-01-01 00:00:00', 1, 3);
