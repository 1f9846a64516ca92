#include "cboxrecorder.h"
#include "cdisplayguard.h"
#include "cinstancelock.h"
#include "cprivatefolder.h"
#include "crunlog.h"
#include "cwizardimages.h"
#include "gatesetup.h"
#include "toolkitsetup.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char usageLine[] = "Использование: gatesetup РЕЖИМ (настройка шлюза) | "
                         "gatesetup -pkg АРГУМЕНТ ФАЙЛ_ПРЕДЛОЖЕНИЯ (установка пакетов)\n";

const char helpText[] =
    "Использование:\n"
    "  gatesetup РЕЖИМ                            настройка шлюза (РЕЖИМ \xe2\x80\x94 любой, кроме "
    "-pkg)\n"
    "  gatesetup -pkg АРГУМЕНТ ФАЙЛ_ПРЕДЛОЖЕНИЯ   установка пакетов из файла предложения\n"
    "  gatesetup --help                           эта справка\n"
    "  gatesetup --version                        версия программы\n"
    "Программа работает от имени root и ведёт журнал /var/log/orvida/gatesetup.log.\n"
    "Подробнее: man 8 gatesetup\n";

// The command line as it could be typed again.
QString commandLine(int argc, char **argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words += QString::fromLocal8Bit(argv[i]);
    return CRunLog::commandLine(words);
}

// Who started the program: root, and the user behind sudo or pkexec when there is one.
QString startedBy()
{
    const passwd *pw = ::getpwuid(::getuid());
    QString who = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
    if (qEnvironmentVariableIsSet("SUDO_USER"))
        who += QStringLiteral(" (sudo: %1)").arg(qEnvironmentVariable("SUDO_USER"));
    if (qEnvironmentVariableIsSet("PKEXEC_UID"))
        who += QStringLiteral(" (pkexec: uid %1)").arg(qEnvironmentVariable("PKEXEC_UID"));
    return who;
}

// Qt keeps its runtime files in XDG_RUNTIME_DIR and warns at every start when that is unset (pkexec
// clears it) or not root's alone (sudo keeps the caller's): root gets a folder of its own on /run.
void useRootRuntimeFolder()
{
    if (::getuid() != 0) return;
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!current.isEmpty() && ::lstat(current.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == 0 && (st.st_mode & 07777) == 0700)
        return;
    const QByteArray folder = "/run/gatesetup/runtime";
    if (CPrivateFolder::ensure("/run/gatesetup", 0755) && CPrivateFolder::ensure(folder, 0700))
        qputenv("XDG_RUNTIME_DIR", folder);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs(usageLine, stderr);
        return 2;
    }
    // As command-line tools on the node do: say what the program is and touch nothing.
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("gatesetup " GATESETUP_VERSION "\n", stdout);
        return 0;
    }

    Q_INIT_RESOURCE(gatesetup);
    useRootRuntimeFolder();
    setUpToolkitEnvironment();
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

    // The log never stops the program: a log that cannot be written is told once, from the
    // event loop, never from inside whatever was being recorded.
    CRunLog log(CRunLog::defaultPath());
    QObject::connect(
        &log, &CRunLog::failed, &app,
        [&log](const QString &reason) {
            QMessageBox::warning(nullptr, QCoreApplication::translate("main", "Инсталляция"),
                                 CRunLog::failureText(log.path(), reason), QMessageBox::Ok);
        },
        Qt::QueuedConnection);
    CRunLog::install(&log);
    log.open();
    app.installEventFilter(new CBoxRecorder(&app));
    CRunLog::record(QStringLiteral("start: gatesetup %1, %2 mode, by %3: %4")
                        .arg(QStringLiteral(GATESETUP_VERSION),
                             GateSetup::isPackageMode(argc, argv) ? QStringLiteral("package")
                                                                  : QStringLiteral("configuration"),
                             CRunLog::oneLine(startedBy()), commandLine(argc, argv)));

    // Held until main() returns; a second start is told so and ends here.
    CInstanceLock instanceLock(CInstanceLock::defaultPath());
    if (!instanceLock.acquire()) {
        CRunLog::record(QStringLiteral("exit: status %1").arg(CInstanceLock::RefusedStatus));
        return CInstanceLock::RefusedStatus;
    }

    // Decoded while the wizard's base is built; its pages take them before it is shown.
    CWizardImages::preload();
    GateSetup wizard(argc, argv);
    // Never larger than the screen it is on (1024x768 included), whatever a file holds.
    if (const QScreen *screen = wizard.screen())
        wizard.setMaximumSize(screen->availableGeometry().size());
    wizard.show();
    // The window keeps the size it was shown with.
    wizard.setFixedSize(wizard.width(), wizard.height());
    const int status = app.exec();
    CRunLog::record(QStringLiteral("exit: status %1").arg(status));
    return status;
}
