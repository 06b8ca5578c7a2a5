// Another program's change to the data file, merged into the table by QQ number.
#pragma once

#include "importing/ImportPlan.h"

#include <memory>

namespace importing {

/// What the merge of another program's data file will do.
struct OutsideMerge {
    std::unique_ptr<ImportPlan> plan;
    /// Customers that both changed since the file was last read or written: this
    /// run's cells stay (the other program's are in the version kept of its file).
    qsizetype keptOurs = 0;
};

/**
 * Plans the merge of `outside` (the data file as another program left it) into
 * `ours` (the table now), measured against `saved` (the file as this run last
 * read or wrote it): a row the other program added or changed goes in through
 * the import's merge (new customers added, others updated by QQ number, a blank
 * cell there changing nothing), unless this run changed or removed the same
 * customer since, or added one with the same number. Rows the other program left
 * as they were are passed over, so nothing this run did is taken back.
 */
OutsideMerge planOutsideMerge(const store::TableSnapshot &saved, const store::TableSnapshot &ours,
                              const store::TableSnapshot &outside, const QString &stamp);

} // namespace importing
