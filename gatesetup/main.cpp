#include "cdisplayguard.h"
#include "cinstancelock.h"
#include "gatesetup.h"
#include "toolkitsetup.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("Использование: gatesetup РЕЖИМ (настройка шлюза) | "
                   "gatesetup -pkg АРГУМЕНТ ФАЙЛ_ПАКЕТОВ (установка пакетов)\n",
                   stderr);
        return 2;
    }

    Q_INIT_RESOURCE(gatesetup);
    CDisplayGuard displayGuard; // no display: one line and status 5, not Qt's abort
    QApplication app(argc, argv);
    displayGuard.done();
    setUpToolkit(app);

    if (getuid() != 0) {
        QMessageBox::information(
            nullptr, QCoreApplication::translate("main", "Запуск"),
            QCoreApplication::translate(
                "main", "Для работы программы необходимы права администратора(root)."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return 4;
    }

    // Held until main() returns; a second start is told so and ends here.
    CInstanceLock instanceLock(CInstanceLock::defaultPath());
    if (!instanceLock.acquire()) return CInstanceLock::RefusedStatus;

    GateSetup wizard(argc, argv);
    wizard.show();
    // The window keeps the size it was shown with.
    wizard.setFixedSize(wizard.width(), wizard.height());
    return app.exec();
}
