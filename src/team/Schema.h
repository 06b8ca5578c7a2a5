// The program's tables on the team server: made and upgraded by the program itself.
#pragma once

#include "store/Column.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace team {

class PgConnection;

/// The roles the tables are granted to (made by scripts/team-server.sh).
inline constexpr char kOwnerRole[] = "qqc_owner";
inline constexpr char kStaffRole[] = "qqc_staff";
inline constexpr char kReaderRole[] = "qqc_readonly";
/// The channel that carries the ids of changed customers.
inline constexpr char kChangeChannel[] = "qqc_customers";

/// The server's columns of the eleven cells, in the cells' order (store::Column).
inline constexpr std::array<const char *, store::kColumnCount> kCellColumns = {
    "status", "nickname",  "qq",        "remark",     "grp",         "revenue",
    "stars",  "potential", "remind_at", "handled_at", "modified_at",
};

/// `pattern` once for each cell column, "%1" standing for its name, joined by
/// ", ": eachCell("v.%1") is "v.status, v.nickname, …, v.modified_at". What the
/// statements name the cells by; the schema's steps keep the names they were
/// released with.
QByteArray eachCell(const char *pattern = "%1");

/// The schema version this program speaks.
int schemaVersion();

/**
 * Brings the database up to schemaVersion(): every missing step in one
 * transaction, under a lock so that two copies starting at once do not both
 * upgrade. Creating and upgrading take a member of qqc_owner (the shop's
 * administrator); staff find the tables made. False with a Chinese message in
 * `error` when the tables are missing or older and this user may not make them,
 * or when they are newer than this program.
 */
bool ensureSchema(PgConnection &connection, QString *error);
/// The same, up to `version` only: for the tests of an upgrade.
bool ensureSchema(PgConnection &connection, QString *error, int version);

/// What the connected user may do with the customers.
struct Rights {
    bool read = false;
    bool write = false;
};
Rights rightsOf(PgConnection &connection);

} // namespace team
