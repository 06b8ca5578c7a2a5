// What the tests against a throwaway PostgreSQL cluster share: the shop's
// database made as team-server.sh makes it, logins, and the server's rows.
#pragma once

#include "team/PgConnection.h"

#include <QProcess>
#include <QStringList>

namespace {

// A fresh database per test; every copy of the program connects as one login.
team::PgConnection::Params login(const QByteArray &user, const QByteArray &database)
{
    return {{"user", user}, {"password", "pw-" + user}, {"dbname", database}};
}

/// Runs one of the server's tools; they are Perl scripts that want a locale the
/// machine has, not the test's Chinese one.
int runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int teamServerScript(const QString &database, const QStringList &logins)
{
    return runTool(
        QStringLiteral("bash"),
        QStringList {QStringLiteral(QQC_SOURCE_DIR "/scripts/team-server.sh"), QStringLiteral("--database"), database}
            + logins);
}

inline QStringList serverRows(team::PgConnection &db)
{
    QStringList rows;
    team::PgResult r = db.exec("SELECT concat_ws(E'\\t', status, nickname, qq, remark, grp, revenue, stars,"
                               " potential, remind_at, handled_at, modified_at) FROM customers ORDER BY id");
    for (int i = 0; i < r.rows(); ++i)
        rows << r.text(i, 0);
    return rows;
}

} // namespace
