#ifndef TOOLKITSETUP_H
#define TOOLKITSETUP_H

#include <QString>

class QApplication;

// Where Qt's own catalogues are installed.
QString defaultTranslationsDir();

// What the program sets up of the toolkit before it builds any window: the "Windows" style and
// Qt's own Russian catalogue from `translationsDir` (the standard buttons: "Далее >",
// "Завершить"), whatever the locale, since every text of the program is Russian; without the
// catalogue the buttons stay in Qt's English. Returns whether the catalogue was installed.
bool setUpToolkit(QApplication &app, const QString &translationsDir = defaultTranslationsDir());

#endif // TOOLKITSETUP_H
