// The version line of an installed package, as the replace question shows it: the first line of
// "dpkg -s NAME" that begins with "Version:", of "rpm -qi NAME" that begins with "Version ";
// never a line where the marker stands elsewhere ("Config-Version:"), never more than one line;
// and a version put into such an output after any other lines comes back whole.
//
// Seeds: fuzz/seeds/version_line

#include "fuzzsupport.h"

#include "package/cpackageinstaller.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString status = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QStringList lines = status.split(QLatin1Char('\n'));
    for (const QString &marker : {QStringLiteral("Version:"), QStringLiteral("Version ")}) {
        const QString line = CPackageInstaller::lineFrom(status, marker);
        FUZZ_CHECK(line.isEmpty() || line.startsWith(marker));
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(line.isEmpty() ==
                   !(status.startsWith(marker) || status.contains(QLatin1Char('\n') + marker)));
        FUZZ_CHECK(line.isEmpty() || status.startsWith(line + QLatin1Char('\n')) ||
                   status == line ||
                   status.contains(QLatin1Char('\n') + line + QLatin1Char('\n')) ||
                   status.endsWith(QLatin1Char('\n') + line));

        QStringList others;
        for (const QString &other : lines) {
            if (!other.startsWith(marker)) others << other;
        }
        const QString version = marker + lines.constFirst();
        const QString output = others.join(QLatin1Char('\n')) + QLatin1Char('\n') + version +
                               QStringLiteral("\nDescription: x\n") + status;
        FUZZ_CHECK(CPackageInstaller::lineFrom(output, marker) == version);
    }
    return 0;
}
