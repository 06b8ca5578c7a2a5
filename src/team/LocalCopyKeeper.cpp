// The keeper of a list read from the local copy.
#include "team/LocalCopyKeeper.h"

namespace team {

bool LocalCopyKeeper::mayChange(QString *why) const
{
    if (why)
        *why = tr("无法连接团队数据库，现在显示的是这台电脑上次保存的本地副本（只读），"
                  "不能修改客户资料。\n请在服务器恢复后重新启动程序。");
    return false;
}

} // namespace team
