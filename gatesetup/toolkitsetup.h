#ifndef TOOLKITSETUP_H
#define TOOLKITSETUP_H

class QApplication;

// What the program sets up of the toolkit before it builds any window: the "Windows" style and
// Qt's own translation for the system locale (standard buttons), when one is installed. The
// program's own texts are Russian and need no catalogue.
void setUpToolkit(QApplication &app);

#endif // TOOLKITSETUP_H
