#include "gatesetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTranslator>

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
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));

    // Only Qt's own texts (standard buttons) are translated; the program's texts are Russian.
    auto *qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(QStringLiteral("qt_") + QLocale::system().name(),
                           QLibraryInfo::location(QLibraryInfo::TranslationsPath), QString(),
                           QString()))
        QApplication::installTranslator(qtTranslator);

    if (getuid() != 0) {
        QMessageBox::information(
            nullptr, QCoreApplication::translate("main", "Запуск"),
            QCoreApplication::translate(
                "main", "Для работы программы необходимы права администратора(root)."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return 4;
    }

    GateSetup wizard(argc, argv);
    wizard.show();
    // The window keeps the size it was shown with.
    wizard.setFixedSize(wizard.width(), wizard.height());
    return app.exec();
}
