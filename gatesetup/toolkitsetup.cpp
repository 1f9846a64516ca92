#include "toolkitsetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

void setUpToolkit(QApplication &app)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));

    auto *qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(QStringLiteral("qt_") + QLocale::system().name(),
                           QLibraryInfo::location(QLibraryInfo::TranslationsPath), QString(),
                           QString()))
        QApplication::installTranslator(qtTranslator);
}
