// Writes a realistic data file of N customers in GB18030: typical rows of about
// 64 characters (82 bytes) with Chinese nicknames, remarks and groups.
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QStringList>

#include <cstdio>

// Builds customer rows from a seeded random generator and writes them to the file named by the
// second argument, one line per row with tab-separated cells. Each row is appended to a text
// block, which goes through a single encoder to the file whenever it grows large. One generator
// serves every cell, so adding, removing or moving a draw changes the values that follow it.
int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_data_file ROWS FILE\n");
        return 2;
    }
    const long rows = std::atol(argv[1]);
    QRandomGenerator rng(20141231); // the same file every time
    auto pick = [&](const QStringList &list) { return list.at(int(rng.bounded(quint32(list.size())))); };

    const QString surnames = QStringLiteral(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
    const QString given
        = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩然欣怡子轩梓涵");
    const QStringList english {"Tom", "Lucy", "Jack", "Amy", "Kevin", "Linda", "Eric", "Grace", "Leo", "Mia"};
    const QStringList remarks {"老客户，每次都要发票", "询价，下周一前回复", "已报价，等客户确认", "需要先寄样品看看",
                               "批发客户，对价格敏感", "朋友介绍的新客户",   "售后问题待跟进处理", "春节前要发货",
                               "要求开增值税专用发票", "长期合作，按月结算"};
    const QStringList groups {"北京", "上海", "广州", "深圳", "杭州", "成都", "批发", "零售", "代理", "海外"};
    // The empty string is listed twice, so about two picks in five leave the cell blank.
    const QStringList stars {"", "", "☆", "☆☆", "☆☆☆"};
    const QStringList potentials {"", "", "⊙", "⊙⊙", "⊙⊙⊙"};

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    QStringEncoder encoder("GB18030");
    QString block;
    for (long i = 0; i < rows; ++i) {
        // 0 to 3 gives a tick, 4 to 8 an empty status and 9 a single space. The space does not
        // count as empty, so such a row still gets a stamp in its tenth cell.
        const quint32 kind = rng.bounded(10u);
        const QString status = kind < 4 ? QStringLiteral("√") : kind < 9 ? QString() : QStringLiteral(" ");
        QString nickname = rng.bounded(8u) == 0 ? pick(english)
                                                : QString(surnames.at(int(rng.bounded(quint32(surnames.size())))))
                + given.at(int(rng.bounded(quint32(given.size()))))
                + (rng.bounded(2u) ? QString(given.at(int(rng.bounded(quint32(given.size()))))) : QString());
        const QString qq = QString::number(10000 + rng.bounded(2000000000u));
        // About a third of the rows have no revenue. The rest run from 0 to 9999.9 in tenths: a
        // draw of 12345 gives 1234.5.
        const QString revenue = rng.bounded(3u) == 0
            ? QString()
            : QString::number(rng.bounded(100000u) / 10.0) + (rng.bounded(4u) == 0 ? QStringLiteral("元") : QString());
        // Stopping at 28 keeps the date valid in every month.
        const int day = 1 + int(rng.bounded(28u));
        // Only the minutes are padded, so a stamp can read 2014-3-7 9:05.
        const QString stamp = QStringLiteral("2014-%1-%2 %3:%4")
                                  .arg(1 + rng.bounded(12u))
                                  .arg(day)
                                  .arg(rng.bounded(24u))
                                  .arg(rng.bounded(60u), 2, 10, QLatin1Char('0'));
        const QString remind = rng.bounded(20u) == 0 ? stamp + QStringLiteral(":00") : QString();
        const QStringList cells {status,       nickname,
                                 qq,           pick(remarks),
                                 pick(groups), revenue,
                                 pick(stars),  pick(potentials),
                                 remind,       status.isEmpty() ? QString() : stamp,
                                 stamp};
        block += cells.join(QLatin1Char('\t'));
        block += QStringLiteral("\r\n");
        // Counted in UTF-16 units, not encoded bytes; flushing here keeps memory use flat however
        // many rows are asked for.
        if (block.size() > (1 << 20)) {
            file.write(encoder.encode(block));
            block.clear();
        }
    }
    // Writes the rows gathered since the last flush; a small file is written entirely here.
    file.write(encoder.encode(block));
    return file.error() == QFileDevice::NoError ? 0 : 1;
}
