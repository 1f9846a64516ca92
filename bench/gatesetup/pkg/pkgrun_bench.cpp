// Times the installation run of package mode, driven through the wizard: an offer of N packages
// (deb and rpm alternating), Next, then the finish button, with whatever dpkg and rpm come first
// on PATH. Prints one line per repetition: the run's wall time in microseconds.
//
// Usage: pkgrun_bench PACKAGES REPETITIONS

#include "chandoverdir.h"
#include "gatesetup.h"
#include "pageids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: pkgrun_bench PACKAGES REPETITIONS\n", stderr);
        return 2;
    }
    const int packages = std::atoi(argv[1]);
    const int repetitions = std::atoi(argv[2]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    CHandoverDir::setPath(dir.filePath(QStringLiteral("handover")));
    QFile offer(dir.filePath(QStringLiteral("offer")));
    if (!offer.open(QIODevice::WriteOnly)) return 1;
    for (int i = 0; i < packages; ++i)
        offer.write(QStringLiteral("/bench/pkg%1.%2|Package %1\n")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("rpm") : QStringLiteral("deb"))
                        .toUtf8());
    offer.close();

    QByteArray offerPath = QFile::encodeName(offer.fileName());
    std::vector<char *> wizardArgv = {argv[0], const_cast<char *>("-pkg"), const_cast<char *>("x"),
                                      offerPath.data(), nullptr};
    for (int r = 0; r < repetitions; ++r) {
        GateSetup wizard(4, wizardArgv.data());
        wizard.show();
        wizard.next();
        if (wizard.currentId() != PageId::PkgFinish) return 1;
        QElapsedTimer timer;
        timer.start();
        wizard.button(QWizard::FinishButton)->click();
        std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    }
    return 0;
}
