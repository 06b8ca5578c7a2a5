// Column titles to customer fields.
#include "importing/ColumnMapping.h"

#include <QCoreApplication>

#include <array>

namespace importing {

namespace {

using store::Column;

struct Synonym {
    const char16_t *title; // as fieldForTitle() compares: lower case, half-width
    Column field;
};

// clang-format off
// Our export writes the first title of each field (the lists' column titles);
// the others are what people's own sheets call them.
constexpr std::array kSynonyms {
    Synonym {u"状态", Column::Status},
    Synonym {u"昵称", Column::Nickname},   Synonym {u"姓名", Column::Nickname},
    Synonym {u"名字", Column::Nickname},   Synonym {u"客户", Column::Nickname},
    Synonym {u"qq号码", Column::Qq},       Synonym {u"qq号", Column::Qq},      Synonym {u"qq", Column::Qq},
    Synonym {u"备注", Column::Remark},     Synonym {u"说明", Column::Remark},
    Synonym {u"分组", Column::Group},      Synonym {u"类别", Column::Group},
    Synonym {u"收入", Column::Revenue},    Synonym {u"金额", Column::Revenue}, Synonym {u"消费", Column::Revenue},
    Synonym {u"星级", Column::Stars},
    Synonym {u"潜力", Column::Potential},
    Synonym {u"提醒时间", Column::RemindAt},
    Synonym {u"处理时间", Column::HandledAt},
    Synonym {u"修改时间", Column::ModifiedAt},
    // The same in traditional characters, as sheets from Taiwan and Hong Kong
    // (Big5) have them.
    Synonym {u"狀態", Column::Status},
    Synonym {u"暱稱", Column::Nickname},   Synonym {u"昵稱", Column::Nickname},  Synonym {u"客戶", Column::Nickname},
    Synonym {u"qq號碼", Column::Qq},       Synonym {u"qq號", Column::Qq},
    Synonym {u"備註", Column::Remark},     Synonym {u"備注", Column::Remark},    Synonym {u"說明", Column::Remark},
    Synonym {u"分組", Column::Group},      Synonym {u"類別", Column::Group},
    Synonym {u"金額", Column::Revenue},    Synonym {u"消費", Column::Revenue},
    Synonym {u"星級", Column::Stars},
    Synonym {u"潛力", Column::Potential},
    Synonym {u"提醒時間", Column::RemindAt},
    Synonym {u"處理時間", Column::HandledAt},
    Synonym {u"修改時間", Column::ModifiedAt},
};
// clang-format on

} // namespace

std::optional<Column> ColumnMapping::fieldForTitle(QStringView title)
{
    // NFKC makes full-width letters, digits, blanks and colons half-width.
    QString key = title.toString().normalized(QString::NormalizationForm_KC).trimmed().toLower();
    while (key.endsWith(u':'))
        key.chop(1);
    key = key.trimmed();
    for (const Synonym &s : kSynonyms)
        if (key == QStringView(s.title))
            return s.field;
    return std::nullopt;
}

bool ColumnMapping::isOwnExportTitleRow(const QStringList &row)
{
    // The to-do and find-results lists show all but the stars, the potential and
    // the reminder.
    const auto inViews = [](Column field) {
        return field != Column::Stars && field != Column::Potential && field != Column::RemindAt;
    };
    const bool views = row.size() == 8;
    if (!views && row.size() != store::kColumnCount)
        return false;
    std::array<bool, store::kColumnCount> seen {};
    for (const QString &title : row) {
        bool found = false;
        for (int c = 0; c < store::kColumnCount && !found; ++c) {
            const Column field = store::columnAt(c);
            if (title == fieldTitle(field) && !seen[std::size_t(c)] && (!views || inViews(field)))
                found = seen[std::size_t(c)] = true;
        }
        if (!found)
            return false;
    }
    return true;
}

ColumnMapping ColumnMapping::fromFirstRow(const QStringList &firstRow)
{
    ColumnMapping mapping(int(firstRow.size()));
    for (int c = 0; c < firstRow.size(); ++c) {
        const std::optional<Column> field = fieldForTitle(firstRow[c]);
        // The first column with a title takes the field; a repeat is left alone.
        if (field && mapping.columnOf(*field) < 0)
            mapping.m_fields[std::size_t(c)] = field;
    }
    mapping.m_titles = std::any_of(mapping.m_fields.begin(), mapping.m_fields.end(),
                                   [](const std::optional<Column> &f) { return f.has_value(); });
    return mapping;
}

ColumnMapping ColumnMapping::customerColumns()
{
    ColumnMapping mapping(store::kColumnCount);
    for (int c = 0; c < store::kColumnCount; ++c)
        mapping.m_fields[std::size_t(c)] = store::columnAt(c);
    return mapping;
}

void ColumnMapping::setField(int column, std::optional<Column> field)
{
    if (column < 0)
        return;
    if (column >= columnCount())
        m_fields.resize(std::size_t(column) + 1);
    if (field)
        for (std::optional<Column> &f : m_fields)
            if (f == field)
                f.reset();
    m_fields[std::size_t(column)] = field;
}

int ColumnMapping::columnOf(Column field) const
{
    for (std::size_t c = 0; c < m_fields.size(); ++c)
        if (m_fields[c] == field)
            return int(c);
    return -1;
}

QString fieldTitle(Column field)
{
    static const char *const titles[store::kColumnCount]
        = {"状态", "昵称", "QQ号码", "备注", "分组", "收入", "星级", "潜力", "提醒时间", "处理时间", "修改时间"};
    return QCoreApplication::translate("importing", titles[store::columnIndex(field)]);
}

} // namespace importing
