// Whether "dpkg -s NAME" says a package is there: its first "Status:" line, whatever stands
// before it in other fields and after it, decides; "install ok installed" and "hold ok
// installed" say yes, every other state ("deinstall ok config-files", "install ok
// half-installed", "purge ok not-installed") no.
//
// Seeds: fuzz/seeds/dpkg_status

#include "fuzzsupport.h"

#include "package/cpackageinstaller.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // The input's lines before and after the status line; the first half holds none.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList before;
    for (const QString &line : lines.mid(0, lines.size() / 2)) {
        if (!line.startsWith(QLatin1String("Status:"))) before << line;
    }
    const QString after = lines.mid(lines.size() / 2).join(QLatin1Char('\n'));

    static const struct {
        const char *state;
        bool installed;
    } states[] = {{"install ok installed", true},
                  {"hold ok installed", true},
                  {"deinstall ok config-files", false},
                  {"install ok half-installed", false},
                  {"install reinstreq half-installed", false},
                  {"purge ok not-installed", false},
                  {"install ok unpacked", false}};
    for (const auto &state : states) {
        const QString status =
            (before.isEmpty() ? QString() : before.join(QLatin1Char('\n')) + QLatin1Char('\n')) +
            QStringLiteral("Status: ") + QLatin1String(state.state) + QLatin1Char('\n') + after;
        FUZZ_CHECK(CPackageInstaller::dpkgSaysInstalled(status) == state.installed);
    }
    // Without a status line nothing is there.
    if (!text.startsWith(QLatin1String("Status:")) && !text.contains(QLatin1String("\nStatus:")))
        FUZZ_CHECK(!CPackageInstaller::dpkgSaysInstalled(text));
    return 0;
}
