// Another program's change to the data file, merged into the table by QQ number.
#pragma once

#include "importing/ImportPlan.h"

#include <QSet>
#include <QString>

#include <memory>

namespace importing {

/// What the merge of another program's data file will do.
struct OutsideMerge {
    std::unique_ptr<ImportPlan> plan;
    /// Rows of the other program's file that differ from this table for customers
    /// this run changed since the file was last read or written: this run's cells
    /// stay (the other program's are in the version kept of its file).
    qsizetype keptOurs = 0;
    /// Rows of the other program's file left out because more than one customer
    /// has their QQ number (in this table, or in that file beside one here): the
    /// number cannot say which customer they are, and a merge by it would write
    /// over one that neither side changed (they are in the version kept of the file).
    qsizetype sharedNumber = 0;
};

/**
 * Plans the merge of `outside` (the data file as another program left it) into
 * `ours` (the table now): a row of the other program's that this table does not
 * hold goes in through the import's merge (new customers added, others updated
 * by QQ number, a blank cell there changing nothing), unless its number is among
 * `changedHere`, the customers this run changed, added or removed since the file
 * was last read or written (with `everythingHere`, every customer this table
 * has). A customer left alone here holds what the file held then, so what
 * differs is the other program's doing, and nothing this run did is taken back.
 * A row whose number more than one customer has (see sharedNumber) is left out.
 */
OutsideMerge planOutsideMerge(const store::TableSnapshot &ours, const store::TableSnapshot &outside,
                              const QSet<QString> &changedHere, bool everythingHere, const QString &stamp);

} // namespace importing
