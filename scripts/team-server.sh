#!/usr/bin/env bash
# Prepares a PostgreSQL server for team mode: installs Debian's PostgreSQL when it
# is missing, creates the roles and the database, and one login per staff member.
#
#   scripts/team-server.sh [--database NAME] [--admin NAME] [--viewer NAME]... STAFF...
#
# STAFF are login names for the staff (letters, digits, _), each given a new
# password that is printed once. --viewer adds a login that may only read.
# --admin (default qqc_admin) is the shop's administrator: the first connection of
# the program with this login creates the tables (later ones upgrade them).
# Run again with new names to add staff; existing logins keep their passwords.
#
# With PGHOST set (and PGUSER/PGPASSWORD of a superuser), the server so named is
# used as it is and nothing is installed: that is how the tests call it.
set -euo pipefail

database=qqcustomers
admin=qqc_admin
staff=()
viewers=()
while [ $# -gt 0 ]; do
    case "$1" in
        --database) database="$2"; shift 2 ;;
        --admin) admin="$2"; shift 2 ;;
        --viewer) viewers+=("$2"); shift 2 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        -*) echo "未知的选项：$1" >&2; exit 2 ;;
        *) staff+=("$1"); shift ;;
    esac
done
for name in "$database" "$admin" "${staff[@]}" "${viewers[@]}"; do
    # Names go into SQL as quoted identifiers; this keeps them plain as well.
    [[ "$name" =~ ^[a-z_][a-z0-9_]{0,62}$ ]] || { echo "名称只能由小写字母、数字和 _ 组成：$name" >&2; exit 2; }
done

run_psql() { PGOPTIONS="-c client_min_messages=warning" "${psql[@]}" -X -q -v ON_ERROR_STOP=1 "$@"; }

if [ -n "${PGHOST:-}" ]; then
    psql=(psql)
    server_host="$PGHOST"
    server_port="${PGPORT:-5432}"
else
    if ! command -v pg_lsclusters >/dev/null || [ -z "$(pg_lsclusters -h 2>/dev/null)" ]; then
        sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q postgresql
    fi
    if [ "$(id -u)" -eq 0 ]; then
        psql=(runuser -u postgres -- psql)
    else
        psql=(sudo -u postgres psql)
    fi
    server_host="$(hostname -I 2>/dev/null | awk '{print $1}')"
    server_port="$(pg_lsclusters -h | awk 'NR==1 {print $3}')"
fi

new_password() { head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }

# Roles: the owner of the tables (nobody logs in as it), staff who change
# customers, and readers. Logins are members of one of them.
run_psql -d postgres <<'SQL'
SELECT 'CREATE ROLE qqc_owner NOLOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qqc_owner') \gexec
SELECT 'CREATE ROLE qqc_staff NOLOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qqc_staff') \gexec
SELECT 'CREATE ROLE qqc_readonly NOLOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qqc_readonly') \gexec
SQL

run_psql -d postgres -v db="$database" <<'SQL'
SELECT format('CREATE DATABASE %I OWNER qqc_owner ENCODING ''UTF8'' LC_COLLATE ''C'' LC_CTYPE ''C'' TEMPLATE template0', :'db')
    WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'db') \gexec
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', :'db') \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO qqc_staff, qqc_readonly', :'db') \gexec
SQL

printed=()
add_login() { # name, group
    local name="$1" group="$2" password
    if [ -n "$(run_psql -d postgres -At -v name="$name" <<<"SELECT 1 FROM pg_roles WHERE rolname = :'name'")" ]; then
        run_psql -d postgres -v name="$name" -v grp="$group" <<<"SELECT format('GRANT %I TO %I', :'grp', :'name') \gexec"
        printed+=("$name（已有，密码不变）")
        return
    fi
    password="$(new_password)"
    run_psql -d postgres -v name="$name" -v grp="$group" -v pw="$password" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', :'name', :'pw', :'grp') \gexec
SQL
    printed+=("$name 密码 $password")
}
add_login "$admin" qqc_owner
run_psql -d postgres -v name="$admin" <<<"SELECT format('GRANT qqc_staff TO %I', :'name') \gexec"
for s in "${staff[@]}"; do add_login "$s" qqc_staff; done
for v in "${viewers[@]}"; do add_login "$v" qqc_readonly; done

echo "团队数据库已准备好："
echo "  服务器  $server_host"
echo "  端口    $server_port"
echo "  数据库  $database"
echo "  用户："
for line in "${printed[@]}"; do echo "    $line"; done
echo "请先用 $admin 连接一次：程序会建立数据表。密码只显示这一次，请转告各位同事。"
