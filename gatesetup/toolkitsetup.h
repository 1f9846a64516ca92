#ifndef TOOLKITSETUP_H
#define TOOLKITSETUP_H

#include <QString>

class QApplication;

// What the program sets of the toolkit's environment before the application object exists: no
// machine code is compiled for regular expressions. Every pattern here matches a value or a line
// of a few hundred characters at most, a few times a keystroke; compiling each at its first use
// took longer than all their matches in a run, and it held up the start. The operator's own
// setting is kept.
void setUpToolkitEnvironment();

// Where Qt's own catalogues are installed.
QString defaultTranslationsDir();

// What the program sets up of the toolkit before it builds any window: the "Windows" style and
// Qt's own Russian catalogue from `translationsDir` (the standard buttons: "Далее >",
// "Завершить"), whatever the locale, since every text of the program is Russian; without the
// catalogue the buttons stay in Qt's English. Returns whether the catalogue was installed.
bool setUpToolkit(QApplication &app, const QString &translationsDir = defaultTranslationsDir());

#endif // TOOLKITSETUP_H
