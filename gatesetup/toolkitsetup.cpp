#include "toolkitsetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include <memory>

void setUpToolkitEnvironment()
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

QString defaultTranslationsDir()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

bool setUpToolkit(QApplication &app, const QString &translationsDir)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));

    // Russian, not the locale's language: under C or en_US the pages would be Russian and the
    // wizard's buttons English, while the finish page names the button "Завершить".
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qt_ru"), translationsDir, QString(), QString()) ||
        !QApplication::installTranslator(translator.get()))
        return false;
    translator.release()->setParent(&app);
    return true;
}
