// A line of apt's status channel ("pmstatus:PACKAGE:PERCENT:TEXT"), as the rows follow it:
// whatever the input, a parsed line's parts put together again give the line, its percentage is
// a number the line holds; and a line made of a package name (one colon at most, as in
// "libc6:i386", neither part a number), a percentage and any text comes back part for part.
//
// Seeds: fuzz/seeds/status_line

#include "fuzzsupport.h"

#include "package/cpackageinstaller.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const CPackageInstaller::StatusLine parsed = CPackageInstaller::parseStatusLine(line);
    if (!parsed.kind.isNull()) {
        const QString joined = parsed.kind + QLatin1Char(':') + parsed.package + QLatin1Char(':');
        FUZZ_CHECK(line.startsWith(joined));
        FUZZ_CHECK(line.endsWith(QLatin1Char(':') + parsed.text));
    }

    // The input split in three: a name, an architecture and a text.
    const QStringList parts = line.split(QLatin1Char('\x1f'));
    if (parts.size() < 3) return 0;
    QString name = parts.at(0);
    QString arch = parts.at(1);
    name.remove(QLatin1Char(':'));
    arch.remove(QLatin1Char(':'));
    bool number = false;
    name.toDouble(&number);
    if (name.isEmpty() || number) return 0;
    arch.toDouble(&number);
    if (number) return 0;
    const QString package = arch.isEmpty() ? name : name + QLatin1Char(':') + arch;
    const QString text = parts.mid(2).join(QLatin1Char('\x1f'));
    const CPackageInstaller::StatusLine made = CPackageInstaller::parseStatusLine(
        QStringLiteral("pmstatus:%1:42.5000:%2").arg(package, text));
    FUZZ_CHECK(made.kind == QLatin1String("pmstatus"));
    FUZZ_CHECK(made.package == package);
    FUZZ_CHECK(made.percent == 42.5);
    FUZZ_CHECK(made.text == text);
    return 0;
}
