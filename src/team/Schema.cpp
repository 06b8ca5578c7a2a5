// The program's tables on the team server: made and upgraded by the program itself.
#include "team/Schema.h"

#include "team/PgConnection.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace team {

namespace {

// Each step takes the schema from the version before it to its own number. A
// step is never changed once released: a new one is added after it.
// clang-format off
const std::array kSteps = {
R"SQL(
CREATE TABLE customers (
    id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    status      text NOT NULL DEFAULT '',
    nickname    text NOT NULL DEFAULT '',
    qq          text NOT NULL DEFAULT '',
    remark      text NOT NULL DEFAULT '',
    grp         text NOT NULL DEFAULT '',
    revenue     text NOT NULL DEFAULT '',
    stars       text NOT NULL DEFAULT '',
    potential   text NOT NULL DEFAULT '',
    remind_at   text NOT NULL DEFAULT '',
    handled_at  text NOT NULL DEFAULT '',
    modified_at text NOT NULL DEFAULT '',
    version     bigint NOT NULL DEFAULT 1,
    changed_by  name NOT NULL DEFAULT current_user,
    changed_at  timestamptz NOT NULL DEFAULT now()
);
-- Not unique: files kept for years hold the same QQ number twice, and the
-- program keeps them (see the insert's check for the race of two adds).
CREATE INDEX customers_qq ON customers (qq);

CREATE TABLE customer_history (
    id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    customer_id bigint NOT NULL,
    action      char(1) NOT NULL CHECK (action IN ('I', 'U', 'D')),
    changed_by  name NOT NULL,
    changed_at  timestamptz NOT NULL DEFAULT now(),
    old_cells   text[],
    new_cells   text[]
);
CREATE INDEX customer_history_customer ON customer_history (customer_id);

-- Whatever changes a row, the program or psql, raises its version and says who.
CREATE FUNCTION qqc_stamp_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.version := OLD.version + 1;
    NEW.changed_by := current_user;
    NEW.changed_at := now();
    RETURN NEW;
END $$;
CREATE TRIGGER customers_stamp BEFORE UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION qqc_stamp_change();

-- Runs as the tables' owner: staff read the history, nobody but the owner writes it.
CREATE FUNCTION qqc_record_history() RETURNS trigger LANGUAGE plpgsql
    SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO customer_history (customer_id, action, changed_by, new_cells)
        SELECT n.id, 'I', session_user, ARRAY[n.status, n.nickname, n.qq, n.remark, n.grp, n.revenue,
               n.stars, n.potential, n.remind_at, n.handled_at, n.modified_at] FROM new_rows n;
    ELSIF TG_OP = 'UPDATE' THEN
        INSERT INTO customer_history (customer_id, action, changed_by, old_cells, new_cells)
        SELECT n.id, 'U', session_user,
               ARRAY[o.status, o.nickname, o.qq, o.remark, o.grp, o.revenue,
                     o.stars, o.potential, o.remind_at, o.handled_at, o.modified_at],
               ARRAY[n.status, n.nickname, n.qq, n.remark, n.grp, n.revenue,
                     n.stars, n.potential, n.remind_at, n.handled_at, n.modified_at]
        FROM new_rows n JOIN old_rows o ON o.id = n.id;
    ELSE
        INSERT INTO customer_history (customer_id, action, changed_by, old_cells)
        SELECT o.id, 'D', session_user, ARRAY[o.status, o.nickname, o.qq, o.remark, o.grp, o.revenue,
               o.stars, o.potential, o.remind_at, o.handled_at, o.modified_at] FROM old_rows o;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER customers_history_insert AFTER INSERT ON customers
    REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION qqc_record_history();
CREATE TRIGGER customers_history_update AFTER UPDATE ON customers
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION qqc_record_history();
CREATE TRIGGER customers_history_delete AFTER DELETE ON customers
    REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION qqc_record_history();

-- The ids a statement changed, to every copy listening, in pieces that fit a
-- notification; a very big change says "*" (read everything again) rather than
-- fill the server's notification queue.
CREATE FUNCTION qqc_notify_changes() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    ids text;
    n bigint;
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT count(*) INTO n FROM old_rows;
    ELSE
        SELECT count(*) INTO n FROM new_rows;
    END IF;
    IF n > 20000 THEN
        PERFORM pg_notify('qqc_customers', '*');
    ELSIF TG_OP = 'DELETE' THEN
        FOR ids IN SELECT string_agg(id::text, ',') FROM (SELECT id, row_number() OVER () / 300 AS piece FROM old_rows) r
                   GROUP BY piece LOOP
            PERFORM pg_notify('qqc_customers', ids);
        END LOOP;
    ELSE
        FOR ids IN SELECT string_agg(id::text, ',') FROM (SELECT id, row_number() OVER () / 300 AS piece FROM new_rows) r
                   GROUP BY piece LOOP
            PERFORM pg_notify('qqc_customers', ids);
        END LOOP;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER customers_notify_insert AFTER INSERT ON customers
    REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION qqc_notify_changes();
CREATE TRIGGER customers_notify_update AFTER UPDATE ON customers
    REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION qqc_notify_changes();
CREATE TRIGGER customers_notify_delete AFTER DELETE ON customers
    REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION qqc_notify_changes();

REVOKE ALL ON customers, customer_history FROM PUBLIC;
-- Staff write the cells only: id, version and who changed it when are the server's.
GRANT SELECT, DELETE ON customers TO qqc_staff;
GRANT INSERT (status, nickname, qq, remark, grp, revenue, stars, potential, remind_at, handled_at, modified_at),
      UPDATE (status, nickname, qq, remark, grp, revenue, stars, potential, remind_at, handled_at, modified_at)
    ON customers TO qqc_staff;
GRANT SELECT ON customers TO qqc_readonly;
GRANT SELECT ON customer_history TO qqc_staff, qqc_readonly;
)SQL",
R"SQL(
-- Who set a customer's reminder: it rings on their copy, the others see it in
-- 今日提醒. Empty for reminders set before this step: those ring everywhere.
ALTER TABLE customers ADD COLUMN remind_by name NOT NULL DEFAULT '';
CREATE FUNCTION qqc_stamp_reminder() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    -- Marking it rung ("已提醒") or clearing it leaves the setter as it was.
    IF (TG_OP = 'INSERT' OR NEW.remind_at IS DISTINCT FROM OLD.remind_at)
       AND NEW.remind_at <> '' AND NEW.remind_at <> '已提醒' THEN
        NEW.remind_by := current_user;
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER customers_remind_by BEFORE INSERT OR UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION qqc_stamp_reminder();
)SQL",
R"SQL(
-- What a copy reads when it hears of a change. A notification says nothing by
-- itself (any login may send one on any channel, a viewer's too): the copy asks
-- the history, which only the triggers write, for what the transactions that
-- committed since it last looked changed. xact is the writing transaction's id,
-- and a copy keeps the snapshot it last looked with: a transaction is new when
-- it is visible now and was not then, in whatever order transactions committed.
-- Rows from before this step have none and are never asked for again.
ALTER TABLE customer_history ADD COLUMN xact bigint;
ALTER TABLE customer_history ALTER COLUMN xact SET DEFAULT txid_current();
CREATE INDEX customer_history_xact ON customer_history (xact);

-- An update that writes every cell as it was changes nothing: no new version,
-- no one named as having changed it, no history.
CREATE OR REPLACE FUNCTION qqc_stamp_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF ROW(NEW.status, NEW.nickname, NEW.qq, NEW.remark, NEW.grp, NEW.revenue, NEW.stars, NEW.potential,
           NEW.remind_at, NEW.handled_at, NEW.modified_at)
       IS NOT DISTINCT FROM
       ROW(OLD.status, OLD.nickname, OLD.qq, OLD.remark, OLD.grp, OLD.revenue, OLD.stars, OLD.potential,
           OLD.remind_at, OLD.handled_at, OLD.modified_at) THEN
        NEW.version := OLD.version;
        NEW.changed_by := OLD.changed_by;
        NEW.changed_at := OLD.changed_at;
        NEW.remind_by := OLD.remind_by;
        RETURN NEW;
    END IF;
    NEW.version := OLD.version + 1;
    NEW.changed_by := current_user;
    NEW.changed_at := now();
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION qqc_record_history() RETURNS trigger LANGUAGE plpgsql
    SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO customer_history (customer_id, action, changed_by, new_cells)
        SELECT n.id, 'I', session_user, ARRAY[n.status, n.nickname, n.qq, n.remark, n.grp, n.revenue,
               n.stars, n.potential, n.remind_at, n.handled_at, n.modified_at] FROM new_rows n;
    ELSIF TG_OP = 'UPDATE' THEN
        INSERT INTO customer_history (customer_id, action, changed_by, old_cells, new_cells)
        SELECT h.id, 'U', session_user, h.o, h.n
        FROM (SELECT n.id,
                     ARRAY[o.status, o.nickname, o.qq, o.remark, o.grp, o.revenue,
                           o.stars, o.potential, o.remind_at, o.handled_at, o.modified_at] AS o,
                     ARRAY[n.status, n.nickname, n.qq, n.remark, n.grp, n.revenue,
                           n.stars, n.potential, n.remind_at, n.handled_at, n.modified_at] AS n
              FROM new_rows n JOIN old_rows o ON o.id = n.id) h
        WHERE h.o IS DISTINCT FROM h.n;
    ELSE
        INSERT INTO customer_history (customer_id, action, changed_by, old_cells)
        SELECT o.id, 'D', session_user, ARRAY[o.status, o.nickname, o.qq, o.remark, o.grp, o.revenue,
               o.stars, o.potential, o.remind_at, o.handled_at, o.modified_at] FROM old_rows o;
    END IF;
    RETURN NULL;
END $$;
)SQL",
};
// clang-format on

} // namespace

// A name left out would leave the last cell without a column.
static_assert(std::none_of(kCellColumns.begin(), kCellColumns.end(), [](const char *name) { return name == nullptr; }));

// Builds a comma-separated SQL list by writing the pattern once for each column, in the order of
// kCellColumns. With the columns status and nickname, the pattern "'%1'" gives "'status',
// 'nickname'". Pattern and names enter the statement as they are, without quoting or escaping, so
// both must come from the program itself and not from input.
QByteArray eachCell(const char *pattern)
{
    QByteArray list;
    for (const char *column : kCellColumns) {
        // An empty list marks the first column, which keeps a leading comma out; SQL would reject
        // one.
        if (!list.isEmpty())
            list += ", ";
        // The pattern is copied for each column, because replace() changes the array it works on.
        // Every %1 in it is filled, so a pattern may name the column more than once.
        list += QByteArray(pattern).replace("%1", column);
    }
    return list;
}

// The newest version this program knows is the number of steps, so adding a step at the end of
// kSteps raises it with nothing else to update.
int schemaVersion()
{
    return int(kSteps.size());
}

// These are free functions without a QObject's tr(), so the translation context is named here.
// Translations are looked up under "Schema"; another context would no longer find them, and the
// source text would be shown instead.
static QString tr(const char *text)
{
    return QCoreApplication::translate("Schema", text);
}

// Reads the version the server's tables are at: 0 when qqc_schema does not exist yet, -1 with the
// reason in `error` when it cannot be read. `error` is written without a null check and stays
// untouched on success.
static int installedVersion(PgConnection &c, QString *error)
{
    // to_regclass() gives NULL for a missing table where a plain SELECT would raise an error. That
    // matters on the second call from ensureSchema, which runs inside a transaction: an error
    // there would abort the transaction before the first step could run.
    PgResult exists = c.exec("SELECT to_regclass('public.qqc_schema') IS NOT NULL");
    if (!exists.ok()) {
        *error = exists.error();
        return -1;
    }
    // A missing table is a new database and not a failure: version 0 makes applySteps begin with
    // the first step.
    if (exists.text(0, 0) != u"t")
        return 0;
    PgResult v = c.exec("SELECT version FROM qqc_schema");
    // The table has to hold exactly one row. With none or several the query itself succeeds and
    // the server has no error text to give, so the message is the program's own.
    if (!v.ok() || v.rows() != 1) {
        *error = v.ok() ? tr("qqc_schema 表的内容不对。") : v.error();
        return -1;
    }
    return int(v.number(0, 0));
}

// Asks whether this login belongs to the owner role, directly or through other roles. A failed
// query counts as no, which covers a server where the role was never created, since pg_has_role()
// raises an error for an unknown name.
static bool mayUpgrade(PgConnection &c)
{
    // The role comes from kOwnerRole here but is spelled out in the SET LOCAL ROLE of applySteps;
    // both must name the same role, or the check says nothing about the switch.
    PgResult r = c.exec("SELECT pg_has_role(current_user, $1, 'MEMBER')", {QByteArray(kOwnerRole)});
    return r.ok() && r.rows() == 1 && r.text(0, 0) == u"t";
}

// Runs the steps that lead from version `from` to version `to` and records the new number. It must
// be called inside an open transaction, with the lock of ensureSchema held: SET LOCAL lasts until
// that transaction ends, and a failure here relies on the caller's rollback to undo the steps
// already run.
static bool applySteps(PgConnection &c, int from, int to, QString *error)
{
    // Steps run as the owner role, so the tables belong to it and not to whoever
    // happened to connect first.
    PgResult role = c.exec("SET LOCAL ROLE qqc_owner");
    if (!role.ok()) {
        *error = role.error();
        return false;
    }
    // Version 0 means that qqc_schema itself is missing. Its single row is inserted here because
    // the UPDATE at the end changes an existing row and would otherwise touch nothing.
    if (from == 0) {
        // Ordinary logins need the SELECT right, as installedVersion reads this table on every
        // connection that checks the schema. The GRANT fails when qqc_staff or qqc_readonly does
        // not exist, and the whole upgrade fails with it.
        PgResult made = c.exec("CREATE TABLE qqc_schema (version integer NOT NULL);"
                               "INSERT INTO qqc_schema VALUES (0);"
                               "REVOKE ALL ON qqc_schema FROM PUBLIC;"
                               "GRANT SELECT ON qqc_schema TO qqc_staff, qqc_readonly");
        if (!made.ok()) {
            *error = made.error();
            return false;
        }
    }
    // kSteps[n] leads from version n to n + 1: from 1 to 3, the entries 1 and 2 run. The index is
    // not checked, so `to` must not exceed schemaVersion().
    for (int step = from; step < to; ++step) {
        // A step is a script of many statements, which is why it goes through the exec() without
        // bound values: PostgreSQL takes a single statement when parameters are bound. The result
        // is that of the first statement that failed, else of the last, so one check covers the
        // script.
        PgResult r = c.exec(kSteps[std::size_t(step)]);
        if (!r.ok()) {
            *error = r.error();
            return false;
        }
    }
    // Written once after the last step and in the same transaction, so the recorded number and the
    // tables change together or not at all.
    PgResult done = c.exec("UPDATE qqc_schema SET version = $1", {QByteArray::number(to)});
    if (!done.ok())
        *error = done.error();
    return done.ok();
}

bool ensureSchema(PgConnection &c, QString *error)
{
    return ensureSchema(c, error, schemaVersion());
}

// Brings the server's schema up to `target`, and never down: a version at or above it runs no
// steps. True means the schema can be used; otherwise `error`, which must not be null, holds a
// message for the user.
bool ensureSchema(PgConnection &c, QString *error, int target)
{
    QString reason;
    int version = installedVersion(c, &reason);
    // The usual case ends here, without a transaction, a lock or membership in the owner role.
    if (version == target)
        return true;
    // Compared with schemaVersion() and not with `target`: a version above the target but within
    // kSteps is still one this program knows.
    if (version > schemaVersion()) {
        *error = tr("服务器上的数据库比本程序新（结构版本 %1），请先升级本程序。").arg(version);
        return false;
    }
    // The version is tested first, so the role is not asked for after a failed read, and the same
    // test then picks the message that fits.
    if (version < 0 || !mayUpgrade(c)) {
        *error = version < 0 ? tr("无法读取团队数据库的结构：%1").arg(reason)
                             : tr("团队数据库还没有建好或需要升级，请由管理员（qqc_owner 的成员）先连接一次。");
        return false;
    }
    // PostgreSQL's DDL is transactional, so with everything between BEGIN and COMMIT a step that
    // fails halfway leaves no tables or functions behind.
    c.exec("BEGIN");
    // One upgrade at a time: a second copy waits here, then finds the work done.
    c.exec("SELECT pg_advisory_xact_lock(hashtext('qqc_schema'))");
    // The first reading was made before the lock and may be out of date. Say two copies both read
    // 1 with target 3: the second gets the lock after the first has committed, reads 3 here, and
    // applySteps is skipped. Without this it would run the same CREATE statements again and fail.
    version = installedVersion(c, &reason);
    const bool ok = version >= 0 && (version >= target || applySteps(c, version, target, &reason));
    // COMMIT is sent only when the steps succeeded. It also releases the advisory lock and ends
    // the owner role, both being bound to the transaction.
    if (!ok || !c.exec("COMMIT").ok()) {
        // Rolling back gives up the lock and the owner role too, so the connection does not stay
        // in an aborted transaction, where the server refuses further statements.
        c.exec("ROLLBACK");
        *error = tr("无法建立或升级团队数据库的结构：%1").arg(reason);
        return false;
    }
    return true;
}

// Asks the server what the current login may do with customers. The table must exist, as the
// privilege functions raise an error for an unknown one, so this belongs after ensureSchema.
Rights rightsOf(PgConnection &c)
{
    // Writing takes every cell (granted column by column) and removing rows.
    static const QByteArray sql = "SELECT has_table_privilege('public.customers', 'SELECT'),"
                                  " (SELECT bool_and(has_column_privilege('public.customers', col, 'INSERT')"
                                  "                  AND has_column_privilege('public.customers', col, 'UPDATE'))"
                                  "  FROM unnest(ARRAY["
        + eachCell("'%1'")
        + "]) AS col)"
          " AND has_table_privilege('public.customers', 'DELETE')";
    // bool_and() makes a single column without INSERT or UPDATE enough to deny writing. With the
    // grants of the first step, a member of qqc_staff gets t and t, and one of qqc_readonly alone
    // gets t and f.
    PgResult r = c.exec(sql.constData());
    if (!r.ok() || r.rows() != 1)
        return {};
    // Booleans arrive in text form as "t" or "f". The order must match the fields of Rights:
    // reading first, then writing.
    return {r.text(0, 0) == u"t", r.text(0, 1) == u"t"};
}

} // namespace team
