// The team server's failures in Chinese: libpq's and the server's words kept beside them.
#include "team/ServerErrors.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <initializer_list>

namespace team {

namespace {

// Stands in for QObject's tr(), which these free functions have no class to inherit from; with no
// translation installed the text comes back as written.
QString tr(const char *text)
{
    return QCoreApplication::translate("ServerErrors", text);
}

/// What parts our sentence from libpq's and the server's own words.
QString detailsLine()
{
    // joined() writes this marker and split() searches for it, so both must get the same
    // translation or a joined text no longer comes apart.
    return tr("\n\n详细信息：");
}

/// The first text in double quotes after one of `after` ("database", "数据库"), or empty.
QString quotedAfter(const QString &message, std::initializer_list<const char *> after)
{
    // The words are tried in the order given, not in the order they stand in the message; the
    // first with a quoted name after it wins.
    for (const char *word : after) {
        // Only white space may lie between the word and the quote, so in: connection to server at
        // "db1" failed: FATAL: database "shop" does not exist, the word "database" yields shop and
        // not db1. Unlike holds(), this match minds the case.
        const QRegularExpression pattern(QRegularExpression::escape(QString::fromUtf8(word))
                                         + QStringLiteral("\\s*\"([^\"]*)\""));
        const QRegularExpressionMatch m = pattern.match(message);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

/// Whether the message holds any of `needles` (English ones case-blind).
bool holds(const QString &message, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles)
        if (message.contains(QString::fromUtf8(needle), Qt::CaseInsensitive))
            return true;
    return false;
}

// An empty name gives nothing at all, so the sentences around it still read well without a pair of
// empty quotes.
QString named(const QString &name)
{
    return name.isEmpty() ? QString() : tr("“%1”").arg(name);
}

// The first test that fits decides, so the order matters: narrow wordings stand before broad ones.
// An empty `state` matches no code and leaves the choice to the words.
QString sentence(const QString &message, const QByteArray &state)
{
    // The server's own failures first: they come from a server that answered.
    if (state == "28P01" || holds(message, {"password authentication failed", "Password 认证失败"}))
        return tr("用户名或密码不对：服务器不接受用户%1的这个密码。请检查用户名和密码后再试。")
            .arg(named(quotedAfter(message, {"for user", "用户"})));
    if (holds(message, {"Peer authentication failed", "Peer 认证失败"}))
        return tr("服务器只让同名的系统用户在服务器本机上登录（peer 认证）。"
                  "请在“连接团队数据库”中填写服务器的地址（本机就填 localhost），用密码登录。");
    if (holds(message, {"no password supplied", "没有提供口令", "没有提供密码"}))
        return tr("服务器要求密码，但没有提供密码。请在“连接团队数据库”中填写密码。");
    if (holds(message, {"no pg_hba.conf entry", "pg_hba.conf 记录", "pg_hba.conf记录"}))
        return tr("服务器不允许这台电脑以这个用户连接这个数据库（服务器的 pg_hba.conf 中没有相应的一行）。"
                  "请管理员按说明书在服务器上添加。");
    if (holds(message, {"is not permitted to log in", "不允许角色"}))
        return tr("用户%1不能登录团队数据库。请管理员检查这个用户。")
            .arg(named(quotedAfter(message, {"role", "角色"})));
    // Both words are needed without the code: "does not exist" alone also occurs in the messages
    // about a missing role or root certificate file.
    if (state == "3D000" || (holds(message, {"database", "数据库"}) && holds(message, {"does not exist", "不存在"})))
        return tr("服务器上没有数据库%1。请检查数据库的名称。")
            .arg(named(quotedAfter(message, {"database", "数据库"})));
    if (holds(message, {"role", "角色"}) && holds(message, {"does not exist", "不存在"}))
        return tr("服务器上没有用户%1。请检查用户名，或请管理员用 team-server.sh 添加这个用户。")
            .arg(named(quotedAfter(message, {"role", "角色"})));
    if (state == "53300"
        || holds(message,
                 {"too many clients", "too many connections", "remaining connection slots are reserved", "太多的客户",
                  "太多连接", "已保留的连接位置"}))
        return tr("团队数据库的连接数已满。请稍后再试，或请管理员调高服务器的 max_connections。");
    if (state == "57P03"
        || holds(message,
                 {"the database system is starting up", "the database system is shutting down",
                  "the database system is in recovery mode", "数据库系统启动中", "数据库系统停止中",
                  "数据库系统在恢复模式中"}))
        return tr("服务器上的数据库正在启动或停止。请稍后再试。");
    if (state == "42501" || holds(message, {"permission denied", "权限不够"}))
        return tr("这个用户没有这样做的权限。请管理员用 team-server.sh 检查这个用户的权限。");

    // Encryption and the server's certificate.
    if (holds(message, {"server does not support SSL, but SSL was required", "服务器不支持 SSL", "服务器不支持SSL"}))
        return tr("服务器不支持加密连接，而这里要求加密。请管理员在服务器上打开 SSL（见说明书），"
                  "或者在“连接团队数据库”中改选加密方式。");
    if (holds(message, {"does not match host name", "与主机名不匹配"}))
        return tr("服务器证书上的名称与所填的服务器地址不符，连接已拒绝。请用证书上的名称连接，"
                  "或请管理员换一个写着这个地址的证书。");
    if (holds(message,
              {"root certificate file", "根认证文件", "根证书文件", "locate root certificate", "定位根认证文件"}))
        return tr("这台电脑上没有用来验证服务器证书的根证书（~/.postgresql/root.crt），连接已拒绝。"
                  "请向管理员要这个文件，或者改选不验证证书的加密方式。");
    // The bare "certificate" at the end takes whatever else mentions one, so the host name and
    // root certificate tests must stay above this.
    if (holds(message,
              {"certificate verify failed", "certificate has expired", "self-signed certificate",
               "self signed certificate", "unable to get local issuer certificate", "certificate"}))
        return tr("服务器的证书没有通过验证，连接已拒绝：它不是这台电脑的根证书签发的，或者已经过期。"
                  "请向管理员确认服务器的证书。");

    // The way to the server.
    if (holds(message, {"could not translate host name", "无法解释主机名"}))
        return tr("找不到服务器%1。请检查服务器的名称或地址，以及这台电脑的网络。")
            .arg(named(quotedAfter(message, {"host name", "主机名"})));
    if (holds(message, {"timeout expired", "超时满", "Connection timed out", "连接超时"}))
        return tr("连接服务器超时：服务器没有回答。请检查服务器是否开着、网络是否通畅、"
                  "防火墙是否放行了数据库的端口。");
    if (holds(message, {"Connection refused", "拒绝连接"}))
        return tr("服务器拒绝连接：那台电脑上的数据库可能没有运行，或者端口不对（通常是 5432）。");
    if (holds(message, {"No route to host", "Network is unreachable", "没有到主机的路由", "网络不可达"}))
        return tr("连不到服务器：网络不通。请检查这台电脑的网络和服务器的地址。");
    // libpq names the socket even when the server did answer, as in a failed peer login, so this
    // must come after the tests for the server's own refusals.
    if (holds(message, {"on socket"}) || holds(message, {"套接字"}))
        return tr("这台电脑上没有运行数据库。请在“连接团队数据库”中填写服务器的地址。");
    if (holds(message,
              {"server closed the connection unexpectedly", "SSL SYSCALL error", "SSL连接异常关闭",
               "no connection to the server", "连接已断开"}))
        return tr("与团队数据库的连接意外断开了。");
    // Reached when nothing above fits; the caller still keeps the message as details.
    return tr("团队数据库出错了。");
}

} // namespace

QString ServerError::joined() const
{
    // Without details no marker is added, and split() then returns the whole text as the sentence.
    return details.isEmpty() ? text : text + detailsLine() + details;
}

ServerError ServerError::split(const QString &text)
{
    const QString marker = detailsLine();
    // The first marker counts: a later one stays within the details.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {text, {}};
    // With the marker untranslated (7 characters) after the 9 of "团队数据库出错了。", `at` is 9 and the
    // details start at 16.
    return {text.left(at), text.mid(at + marker.size())};
}

ServerError describeServerError(const QString &message, const QByteArray &sqlState)
{
    // libpq indents a message's later lines with a tab, which a box shows as a gap.
    QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    // SkipEmptyParts drops only lines with nothing in them; one holding just a tab becomes empty
    // by the trimming and goes here.
    lines.removeAll(QString());
    const QString details = lines.join(u'\n');
    // The sentence is chosen from the tidied text, so a phrase is found only where it stands
    // within one line.
    return {sentence(details, sqlState), details};
}

} // namespace team
