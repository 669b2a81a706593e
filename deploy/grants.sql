-- The handheld report client's database account: exactly what its statements need, nothing more.
--
-- Run as an administrator of the chain's database, after the schema and the two procedures exist
-- (a grant on a table names a table that is there):
--     mariadb velmora < deploy/grants.sql
-- Before running it, put your account in place of 'lumo'@'%' (every line): its name, and as host
-- the shops' networks only, say 'lumo'@'10.20.%'. Make the account first, with TLS required:
--     create user 'lumo'@'10.20.%' identified by '<a long random password>' require ssl;
-- The account needs one global privilege, at the end. Procedures run with their definer's rights.

-- Sign-in, device check, phone verification, rights and the module list.
grant select on Employee to 'lumo'@'%';
grant select on sysparameter to 'lumo'@'%';
grant select on web_verifycode to 'lumo'@'%';
grant select on module to 'lumo'@'%';
grant select on backgrounduserpower to 'lumo'@'%';
-- The device row a verified sign-in writes (insert ... on duplicate key update).
grant select, insert, update on workstation to 'lumo'@'%';

-- Field definitions and the dictionaries of the condition editor and the grids.
grant select on ModuleField to 'lumo'@'%';
grant select on bicstock to 'lumo'@'%';
grant select on systype to 'lumo'@'%';
grant select on Manufacturer to 'lumo'@'%';
grant select on OriginalManufacturer to 'lumo'@'%';
grant select on ProdKind to 'lumo'@'%';
grant select on Cust to 'lumo'@'%';
grant select on posuser to 'lumo'@'%';
grant select on DistributionArea to 'lumo'@'%';
grant select on adjustpricem to 'lumo'@'%';

-- The reports.
grant select on Product to 'lumo'@'%';
grant select on stock to 'lumo'@'%';
grant select on ShopRecentSalesM to 'lumo'@'%';
grant select on ShopRecentSalesD to 'lumo'@'%';
grant select on StockProdKindOut to 'lumo'@'%';
grant execute on procedure ShopProdOutTJ to 'lumo'@'%';
grant execute on procedure FmSalePlan_EveryGoods to 'lumo'@'%';

-- The two editing pages: the day's plan, a shop's stock limits and their log.
grant select, update on SalePlan_EveryGoods to 'lumo'@'%';
grant select, update on prodshop to 'lumo'@'%';
grant insert on prodshop_LowUpRecord to 'lumo'@'%';

-- With read replicas serving the reports (ReportServer), the client reads their lag from the
-- heartbeat table; on each replica, once the table is there:
--     grant select on heartbeat to 'lumo'@'%';

-- "取消" stops the client's own statement with KILL QUERY, which needs no privilege, except for a
-- statement inside a procedure: the session then runs as the procedure's definer, and only this
-- lets the account stop it. Without it 取消 gives the session up and the procedure runs on to its
-- end on the server. It also lets the account stop other sessions' statements; leave it out where
-- that weighs more.
grant connection admin on *.* to 'lumo'@'%';
