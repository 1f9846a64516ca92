/*
 * Turns a text report about a set of package files into one record per file plus a few results for
 * the whole set. Each line is split at tabs: the first field says what kind of fact it is, and for
 * facts about one file the second is that file's index. Lines that are too short, of an unknown
 * kind or with an index out of range are skipped, so parsing always returns a result. refused()
 * then derives the verdict on a file from the facts collected.
 */
#include "package/ccheckreport.h"

#include <QList>

#include <algorithm>

namespace
{

bool isEssential(const CCheckReport::File::Victim &victim)
{
    return victim.essential;
}

} // namespace

// One blocking fact is enough. A removed or taken-over package blocks only when it is essential,
// and an undecided file is not refused by that alone.
bool CCheckReport::File::refused() const
{
    return !missing.isEmpty() || !conflicts.isEmpty() || !breaks.isEmpty() ||
           !badArchitecture.isEmpty() || !refusedNeeds.isEmpty() || !fileConflicts.isEmpty() ||
           sameAs >= 0 || !unconfigured.isEmpty() || !corrupt.isEmpty() ||
           std::any_of(removes.cbegin(), removes.cend(), isEssential) ||
           std::any_of(takesOver.cbegin(), takesOver.cend(), isEssential);
}

namespace
{

// A file index in range, or -1.
int indexOf(const QByteArray &field, int fileCount)
{
    bool ok = false;
    // toInt() gives 0 for text that is no number, so without `ok` a garbled field would pass as
    // file 0. With three files, "2" gives 2, while "3", "-1" and "x" give -1.
    const int index = field.toInt(&ok);
    return ok && index >= 0 && index < fileCount ? index : -1;
}

} // namespace

CCheckReport CCheckReport::parse(const QByteArray &report, int fileCount)
{
    CCheckReport result;
    // Every file gets a record up front, even one the report never mentions, so a checked index
    // can be used directly below.
    result.files.resize(qMax(0, fileCount));
    const QList<QByteArray> lines = report.split('\n');
    for (const QByteArray &line : lines) {
        // split() returns at least one field even for an empty line, so at(0) is valid.
        const QList<QByteArray> fields = line.split('\t');
        const QByteArray &kind = fields.at(0);
        // at() does not allow an index past the end: each use must follow a check of the field
        // count.
        auto text = [&fields](int n) { return QString::fromUtf8(fields.at(n)); };
        if (kind == "error" && fields.size() >= 2) {
            result.error = text(1);
            continue;
        }
        if (kind == "error-code" && fields.size() >= 2) {
            result.errorCode = text(1);
            continue;
        }
        if (kind == "transaction-error" && fields.size() >= 2) {
            result.transactionError = text(1);
            continue;
        }
        if (kind == "removes-other" && fields.size() >= 2) {
            if (!result.otherRemoves.contains(text(1))) result.otherRemoves << text(1);
            continue;
        }
        // From here on every kind needs a file index in its second field. This also drops the
        // empty piece after a final newline.
        if (fields.size() < 2) continue;
        const int i = indexOf(fields.at(1), fileCount);
        if (i < 0) continue;
        if (kind == "order") {
            // The first mention fixes a file's place: indexes 2, 0, 2 give the order 2, 0.
            if (!result.order.contains(i)) result.order.append(i);
            continue;
        }
        File &file = result.files[i];
        if (kind == "package" && fields.size() >= 5) {
            file.described = true;
            file.name = text(2);
            file.version = text(3);
            file.architecture = text(4);
        } else if (kind == "installed" && fields.size() >= 4) {
            const QByteArray &how = fields.at(3);
            // Checked before anything is stored, so an unknown word cannot leave the file marked
            // installed with a wrong comparison.
            if (how != "newer" && how != "same" && how != "older") continue;
            file.installed = true;
            file.installedVersion = text(2);
            file.comparison = how == "newer"  ? Comparison::Newer
                              : how == "same" ? Comparison::Same
                                              : Comparison::Older;
        } else if (kind == "missing" && fields.size() >= 3) {
            file.missing << text(2);
        } else if (kind == "conflict" && fields.size() >= 3) {
            file.conflicts << text(2);
        } else if (kind == "breaks" && fields.size() >= 4) {
            file.breaks.append({text(2), text(3)});
        } else if (kind == "arch" && fields.size() >= 4) {
            file.badArchitecture = text(2);
            file.nodeArchitectures = text(3);
        } else if (kind == "refused-need" && fields.size() >= 4) {
            const int j = indexOf(fields.at(2), fileCount);
            // A file cannot be the reason for its own refusal, so a line naming itself is dropped.
            if (j >= 0 && j != i) file.refusedNeeds.append({j, text(3)});
        } else if ((kind == "removes" || kind == "takes-over") && fields.size() >= 4) {
            // Both words are kept, since optional victims are recorded too; any other word drops
            // the line.
            const QByteArray &how = fields.at(3);
            if (how != "essential" && how != "optional") continue;
            (kind == "removes" ? file.removes : file.takesOver)
                .append({text(2), how == "essential"});
        } else if (kind == "file-conflict" && fields.size() >= 4) {
            file.fileConflicts.append({text(2), text(3)});
        } else if (kind == "same-package" && fields.size() >= 3) {
            const int j = indexOf(fields.at(2), fileCount);
            if (j >= 0 && j != i) file.sameAs = j;
        } else if (kind == "unconfigured" && fields.size() >= 3) {
            file.unconfigured << text(2);
        } else if (kind == "corrupt" && fields.size() >= 3) {
            file.corrupt = text(2);
        } else if (kind == "undecided" && fields.size() >= 3) {
            file.undecided = text(2);
        } else if (kind == "undecided-code" && fields.size() >= 3) {
            file.undecidedCode = text(2);
        } else if (kind == "after" && fields.size() >= 3) {
            const int j = indexOf(fields.at(2), fileCount);
            if (j >= 0 && j != i && !file.after.contains(j)) file.after.append(j);
        } else if (kind == "needs" && fields.size() >= 3) {
            // Each line adds a group of its own: for file 0 among three files, the fields 1, 2, 1,
            // 0, 7 give the group 1, 2.
            QVector<int> group;
            for (int n = 2; n < fields.size(); ++n) {
                const int j = indexOf(fields.at(n), fileCount);
                if (j >= 0 && j != i && !group.contains(j)) group.append(j);
            }
            // A line left with no usable index adds no group.
            if (!group.isEmpty()) file.needs.append(group);
        }
    }
    return result;
}
