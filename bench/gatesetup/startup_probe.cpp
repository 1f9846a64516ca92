// Starts like the program does and ends as soon as the window is shown, so that the time from
// process start to the wizard shown can be taken from outside (run.sh).
//   startup_probe wizard SETTINGSDIR   the configuration wizard over SETTINGSDIR/{ether,ntp}.xml,
//                                      handing over into SETTINGSDIR/orvida
//   startup_probe bare                 a bare QWizard with five empty pages
//   startup_probe look                 the same with the program's look: its toolkit set-up, style,
//                                      logo, watermark and title, and nothing of its own work

#include "chandoverdir.h"
#include "cwizardimages.h"
#include "gatesetup.h"
#include "toolkitsetup.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWizardPage>

#include <cstring>
#include <memory>
#include <unistd.h>

int main(int argc, char *argv[])
{
    const bool wizard = argc > 2 && std::strcmp(argv[1], "wizard") == 0;
    const bool look = argc > 1 && std::strcmp(argv[1], "look") == 0;
    if (wizard || look) {
        Q_INIT_RESOURCE(gatesetup);
        setUpToolkitEnvironment();
    }
    QApplication app(argc, argv);

    std::unique_ptr<QWizard> window;
    if (wizard) {
        // What main() does before it builds the wizard.
        setUpToolkit(app);
        if (getuid() != 0) return 4;
        const QString dir = QFile::decodeName(argv[2]);
        GateSetup::setSettingsPaths(dir + QStringLiteral("/ether.xml"),
                                    dir + QStringLiteral("/ntp.xml"));
        CHandoverDir::setPath(dir + QStringLiteral("/orvida"));
        char config[] = "config";
        char *wizardArgv[] = {argv[0], config, nullptr};
        CWizardImages::preload();
        window = std::make_unique<GateSetup>(2, wizardArgv);
    } else {
        if (look) {
            setUpToolkit(app);
            CWizardImages::preload();
        }
        window = std::make_unique<QWizard>();
        if (look) {
            window->setWizardStyle(QWizard::AeroStyle);
            window->setOption(QWizard::HaveHelpButton, false);
            window->setPixmap(QWizard::LogoPixmap, CWizardImages::pixmap(CWizardImages::Logo));
            window->setWindowTitle(QStringLiteral("Инсталляция"));
        }
        for (int id = 1; id <= 5; ++id) {
            auto *page = new QWizardPage;
            if (look && id == 1)
                page->setPixmap(QWizard::WatermarkPixmap,
                                CWizardImages::pixmap(CWizardImages::Watermark));
            window->setPage(id, page);
        }
    }
    window->show();
    window->setFixedSize(window->width(), window->height());
    // Runs once the event loop has handled the show.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
