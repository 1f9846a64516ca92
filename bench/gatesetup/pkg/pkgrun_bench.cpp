// Times package mode driven through the wizard: the offer file given, every package ticked, Next
// (the installation page copies and checks the packages with the checkers that were built with
// it), then the finish button, "Установить", with whatever apt-get and rpm come first on PATH.
// Prints one line per repetition: the check's wall time, from entering the page to the last
// verdict shown, and the run's, from the button until the run has ended and every row shows its
// outcome, in microseconds. With --check-only the run is left out (its time printed as 0). The
// hand-over folder is a temporary one; nothing is asked of the operator, so no package may be
// installed already.
//
// Usage: pkgrun_bench [--check-only] OFFERFILE [REPETITIONS=1]

#include "chandoverdir.h"
#include "gatesetup.h"
#include "pageids.h"
#include "toolkitsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    const bool checkOnly = argc > 1 && std::strcmp(argv[1], "--check-only") == 0;
    char **given = argv + (checkOnly ? 2 : 1);
    const int count = argc - (checkOnly ? 2 : 1);
    if (count != 1 && count != 2) {
        std::fputs("usage: pkgrun_bench [--check-only] OFFERFILE [REPETITIONS]\n", stderr);
        return 2;
    }
    const int repetitions = count == 2 ? std::atoi(given[1]) : 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    setUpToolkit(app); // the program's style: the rows are painted as the operator sees them

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    CHandoverDir::setPath(dir.filePath(QStringLiteral("handover")));

    std::vector<char *> wizardArgv = {argv[0], const_cast<char *>("-pkg"), const_cast<char *>("x"),
                                      given[0], nullptr};
    for (int r = 0; r < repetitions; ++r) {
        GateSetup wizard(4, wizardArgv.data());
        auto *page = qobject_cast<PkgFinishPage *>(wizard.page(PageId::PkgFinish));
        page->check()->setCheckerFolder(QStringLiteral(CHECKERS_DIR));
        wizard.show();
        QElapsedTimer timer;
        timer.start();
        wizard.next();
        if (wizard.currentId() != PageId::PkgFinish) {
            std::fprintf(stderr, "pkgrun_bench: the installation page was not reached\n");
            return 1;
        }
        while (!page->checked()) {
            if (timer.elapsed() > 120000) {
                std::fprintf(stderr, "pkgrun_bench: the check did not end within 120 s\n");
                return 1;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const qint64 checked = timer.nsecsElapsed() / 1000;
        if (checkOnly) {
            std::printf("%lld 0\n", static_cast<long long>(checked));
            continue;
        }
        timer.restart();
        wizard.button(QWizard::FinishButton)->click();
        std::printf("%lld %lld\n", static_cast<long long>(checked),
                    static_cast<long long>(timer.nsecsElapsed() / 1000));
    }
    return 0;
}
