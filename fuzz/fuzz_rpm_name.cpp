// The package name in what "rpm -qip FILE" prints: taken from the first line that begins with
// "Name" and three blanks, after its first colon, blanks simplified; and a name put into such
// an output among any other lines comes back as it was put in (simplified).
//
// Seeds: fuzz/seeds/rpm_name

#include "fuzzsupport.h"

#include "package/cpackageinstaller.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    // Against the plain reading of the rule.
    QString expected;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Name   "))) {
            const int colon = line.indexOf(QLatin1Char(':'));
            expected = colon < 0 ? QString() : line.mid(colon + 1).simplified();
            break;
        }
    }
    const QString name = CPackageInstaller::rpmName(output);
    FUZZ_CHECK(name == expected);
    FUZZ_CHECK(name == name.simplified());
    FUZZ_CHECK(!name.contains(QLatin1Char('\n')));

    // The same text as a name in rpm's own layout, after lines that are no name line.
    QStringList before;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("Name   "))) before << line;
    }
    const QString put = output.section(QLatin1Char('\n'), 0, 0);
    const QString info = before.join(QLatin1Char('\n')) + QStringLiteral("\nName        : ") + put +
                         QStringLiteral("\nVersion     : 1.0\n");
    FUZZ_CHECK(CPackageInstaller::rpmName(info) == put.simplified());
    return 0;
}
