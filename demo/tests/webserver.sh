#!/usr/bin/env bash
# The demo web server against the test database: update files, SMS codes for known and
# unknown numbers. Usage: webserver.sh PATH_TO_lumo_demo_web (LUMO_CY_CONFIG names the
# database account).
set -euo pipefail
server=$1
conf=${LUMO_CY_CONFIG:?LUMO_CY_CONFIG is not set}
value() { sed -n "s/^$1=//p" "$conf" | head -n1; }
tmp=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO" >&2' ERR
umask 077
value DatabasePassword > "$tmp/password"
printf '[client]\nhost=127.0.0.1\nport=%s\nuser=%s\npassword=%s\n' \
  "$(value DatabasePort)" "$(value DatabaseUser)" "$(value DatabasePassword)" > "$tmp/client.cnf"
sql() { mariadb --defaults-extra-file="$tmp/client.cnf" -N "$(value DatabaseName)" -e "$1"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$tmp/files"
printf 'VER 9.9.9.9\r\n' > "$tmp/files/lumo_cy.exe.txt"
# A free port: start on one and move on when the server cannot listen there.
for try in 0 1 2 3 4 5 6 7; do
  port=$(( 61000 + ($$ + try * 97) % 1000 ))
  "$server" --port "$port" --files "$tmp/files" --db-port "$(value DatabasePort)" \
    --db-name "$(value DatabaseName)" --db-user "$(value DatabaseUser)" \
    --db-password-file "$tmp/password" --log "$tmp/sms.log" > "$tmp/console" 2>&1 &
  pid=$!
  base=http://127.0.0.1:$port
  up=0
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    if curl -s -o /dev/null "$base/lumo_cy/lumo_cy.exe.txt"; then up=1; break; fi
    sleep 0.1
  done
  [ "$up" = 1 ] && break
  kill "$pid" 2>/dev/null || true
  pid=
done
[ "$up" = 1 ] || fail "the server did not start: $(cat "$tmp/console")"

[ "$(curl -s "$base/lumo_cy/lumo_cy.exe.txt")" = "$(cat "$tmp/files/lumo_cy.exe.txt")" ] || fail "update list"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/lumo_cy/lumo_cy.exe.zip")" = 404 ] || fail "missing archive is not 404"
printf 'PK\003\004zip' > "$tmp/files/lumo_cy.exe.zip"
cmp -s <(curl -s "$base/lumo_cy/lumo_cy.exe.zip") "$tmp/files/lumo_cy.exe.zip" || fail "archive bytes"
printf 'sig\000\377' > "$tmp/files/lumo_cy.exe.txt.sig"
cmp -s <(curl -s "$base/lumo_cy/lumo_cy.exe.txt.sig") "$tmp/files/lumo_cy.exe.txt.sig" || fail "list signature bytes"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/lumo_cy/other.txt")" = 404 ] || fail "other files are served"

mobile=$(sql "select FMobile from Employee where length(FMobile)=11 order by FID limit 1")
before=$(sql "select count(*) from web_verifycode where mobile='$mobile'")
answer=$(curl -s "$base/sms.php?step=pos_login&mobile=$mobile")
[[ $answer == *'"error":0,'* ]] || fail "known number: $answer"
code=$(sed -n "s/.*mobile $mobile code \([0-9]*\)$/\1/p" "$tmp/sms.log" | tail -n1)
[[ $code =~ ^[0-9]{6}$ ]] || fail "no code in the log"
grep -q "code $code" "$tmp/console" || fail "code not on the console"
[ "$(sql "select count(*) from web_verifycode where mobile='$mobile'")" = $((before + 1)) ] || fail "no new row"
[ "$(sql "select count(*) from web_verifycode where mobile='$mobile' and verifycode='$code' and abs(cast(dateline as signed) - unix_timestamp()) < 60")" = 1 ] \
  || fail "stored code or time"

# One SMS a minute per number: the second request is refused with a reason and stores nothing.
answer=$(curl -s "$base/sms.php?step=pos_login&mobile=$mobile")
[[ $answer != *'"error":0,'* && $answer == *'"message":"\u'* ]] || fail "second SMS within a minute: $answer"
[ "$(sql "select count(*) from web_verifycode where mobile='$mobile'")" = $((before + 1)) ] || fail "second SMS stored a code"
# A request body beyond the limit is refused before any page sees it.
head -c 1000000 /dev/zero | tr '\0' 'x' > "$tmp/big"
[ "$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$tmp/big" "$base/sms.php?step=pos_login&mobile=$mobile")" = 413 ] \
  || fail "a 1 MB body was taken"

for bad in 13999999999 "1380000000%27%20or%20%271%27=%271" 1380000; do
  answer=$(curl -s "$base/sms.php?step=pos_login&mobile=$bad")
  [[ $answer != *'"error":0,'* && $answer == *'"message":"\u'* ]] || fail "number $bad: $answer"
done
answer=$(curl -s "$base/sms.php?step=other&mobile=$mobile")
[[ $answer != *'"error":0,'* ]] || fail "unknown step accepted"
[ "$(sql "select count(*) from web_verifycode where mobile='$mobile'")" = $((before + 1)) ] || fail "refused requests stored codes"
sql "delete from web_verifycode where mobile='$mobile' and verifycode='$code'"
echo "PASS: demo web server"
