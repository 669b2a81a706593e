#!/usr/bin/env bash
# Loads the demo retail database from scratch: demo/load.sh small|bench
# Needs LUMO_DB_SOCKET (the private server's socket, used as root) and LUMO_DB_NAME.
# Dates are relative to the day of loading (LUMO_DEMO_DAY=YYYY-MM-DD pretends another day);
# the same scale and day always give the same rows, except today's receipts and sales, which
# stop at the time of loading (LUMO_DEMO_TIME=HH:MM:SS pretends another). The scale and day
# loaded are kept in the table demo_load.
set -euo pipefail
scale=${1:-small}
here=$(cd "$(dirname "$0")" && pwd)
sock=${LUMO_DB_SOCKET:?LUMO_DB_SOCKET is not set}
db=${LUMO_DB_NAME:-velmora}
now=$(date '+%F %T')
day=${LUMO_DEMO_DAY:-${now% *}}
time=${LUMO_DEMO_TIME:-${now#* }}

case "$scale" in
  small)
    # 24 shops, 600 products: loads in a few seconds for the tests
    vars="set @n_large=2, @n_small_per_large=2, @n_shops_per_small=6, @n_products=600, @carry_mod=3,
          @out_per_day=20, @out_days=60, @rcpt_per_day=10, @rcpt_days=14, @plan_products=15,
          @plan_days=30, @sched_products=10;";;
  bench)
    # 400 shops, 30000 products, 1.8 million sales-out rows, 1.5 million receipt lines
    vars="set @n_large=8, @n_small_per_large=5, @n_shops_per_small=10, @n_products=30000, @carry_mod=31,
          @out_per_day=60, @out_days=62, @rcpt_per_day=40, @rcpt_days=31, @plan_products=50,
          @plan_days=30, @sched_products=200;";;
  *) echo "usage: demo/load.sh small|bench" >&2; exit 2;;
esac
[[ $day =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || { echo "load.sh: bad LUMO_DEMO_DAY $day" >&2; exit 2; }
[[ $time =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || { echo "load.sh: bad LUMO_DEMO_TIME $time" >&2; exit 2; }
[[ $db =~ ^[A-Za-z0-9_]+$ ]] || { echo "load.sh: bad database name $db" >&2; exit 2; }

# The SQL files are UTF-8; the session talks GBK like the client does.
sql() { mariadb --no-defaults --socket="$sock" -uroot --default-character-set=gbk "$@"; }

started=$(date +%s)
echo "demo: loading the $scale scale for $day up to $time into $db"
sql -e "drop database if exists \`$db\`; create database \`$db\` character set gbk collate gbk_chinese_ci;"
{
  cat "$here/sql/schema.sql" "$here/sql/procedures.sql" "$here/sql/reference.sql" "$here/sql/modulefield.sql"
  echo "$vars"
  echo "set @today = date('$day'), @load_time = timestamp('$day', '$time');"
  cat "$here/sql/seed.sql"
} | iconv -f UTF-8 -t GBK | sql "$db" >/dev/null
secs=$(( $(date +%s) - started ))
sql "$db" -e "insert into demo_load (FScale, FDay, FLoadedAt, FSeconds) values ('$scale', '$day', now(), $secs);"
echo "demo: $scale scale loaded in ${secs}s"
