// The checkers' report as the wizard reads it: whatever the bytes, every index it hands on names
// one of the files and never the file itself; what the checkers write (their own writer, fields
// made one-line) is read back fact for fact; and lines the reader does not know change nothing.
//
// Input: the number of files, then facts, each a kind, an index and two fields.
// Seeds: fuzz/seeds/check_report

#include "fuzzsupport.h"

#include "package/ccheckreport.h"
#include "package/checkers/checkreport.h"

#include <QStringList>

#include <string>

namespace
{

// Everything the reader made of a report, as one text to compare.
QString dump(const CCheckReport &report)
{
    QStringList parts{report.error, report.errorCode, report.transactionError,
                      report.otherRemoves.join(QLatin1Char('|'))};
    for (const int i : report.order) parts << QString::number(i);
    parts << QStringLiteral(";");
    for (const CCheckReport::File &file : report.files) {
        parts << QString::number(file.described) << file.name << file.version << file.architecture
              << QString::number(file.installed) << file.installedVersion
              << QString::number(int(file.comparison)) << file.missing.join(QLatin1Char('|'))
              << file.conflicts.join(QLatin1Char('|')) << file.badArchitecture
              << file.nodeArchitectures << file.undecided << file.undecidedCode;
        for (const auto &pair : file.breaks) parts << pair.first << pair.second;
        for (const auto &need : file.refusedNeeds) parts << QString::number(need.first) << need.second;
        for (const int j : file.after) parts << QString::number(j);
        for (const QVector<int> &group : file.needs) {
            for (const int j : group) parts << QString::number(j);
            parts << QStringLiteral(";");
        }
    }
    return parts.join(QLatin1Char('\x1f'));
}

QString readBack(const std::string &field)
{
    const std::string line = checkreport::field(field);
    return QString::fromUtf8(line.data(), int(line.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int fileCount = input.byte() % 9;
    // New kinds go last: the seeds name kinds by their place here.
    static const char *const kinds[] = {"package", "installed", "missing",      "conflict",
                                        "breaks",  "arch",      "refused-need", "undecided",
                                        "after",   "needs",     "error",        "undecided-code",
                                        "error-code", "order",   "removes-other",
                                        "transaction-error"};
    std::string report;
    std::string withJunk;
    QVector<QStringList> missing(fileCount);
    while (!input.atEnd()) {
        const std::string kind = kinds[input.byte() % (sizeof kinds / sizeof *kinds)];
        // Now and then an index outside the files.
        const int i = int(input.byte() % (fileCount + 2)) - 1;
        const std::string first = input.text();
        const std::string second = input.text();
        const std::string line =
            kind == "error" || kind == "error-code" || kind == "removes-other" ||
                    kind == "transaction-error"
                ? checkreport::text({kind, first})
                            : checkreport::text({kind, std::to_string(i), first, second});
        report += line;
        withJunk += line;
        withJunk += checkreport::text({"x" + kind, std::to_string(i), first});
        if (kind == "missing" && i >= 0 && i < fileCount) missing[i] << readBack(first);
    }
    // Raw bytes too: no line the checkers could write, but the reader must take them all the same.
    const QByteArray raw(reinterpret_cast<const char *>(data), int(size));

    for (const QByteArray &bytes : {QByteArray::fromStdString(report), raw}) {
        const CCheckReport read = CCheckReport::parse(bytes, fileCount);
        FUZZ_CHECK(read.files.size() == fileCount);
        // Each file unpacked once, in a place of its own.
        for (int n = 0; n < read.order.size(); ++n) {
            FUZZ_CHECK(read.order.at(n) >= 0 && read.order.at(n) < fileCount);
            FUZZ_CHECK(read.order.indexOf(read.order.at(n)) == n);
        }
        for (int i = 0; i < read.files.size(); ++i) {
            const CCheckReport::File &file = read.files.at(i);
            for (const int j : file.after) FUZZ_CHECK(j >= 0 && j < fileCount && j != i);
            for (const auto &need : file.refusedNeeds)
                FUZZ_CHECK(need.first >= 0 && need.first < fileCount && need.first != i);
            for (const QVector<int> &group : file.needs) {
                FUZZ_CHECK(!group.isEmpty());
                for (const int j : group) FUZZ_CHECK(j >= 0 && j < fileCount && j != i);
            }
        }
    }

    const CCheckReport read = CCheckReport::parse(QByteArray::fromStdString(report), fileCount);
    for (int i = 0; i < fileCount; ++i) FUZZ_CHECK(read.files.at(i).missing == missing.at(i));
    FUZZ_CHECK(dump(CCheckReport::parse(QByteArray::fromStdString(withJunk), fileCount)) ==
               dump(read));
    return 0;
}
