#ifndef CDISPLAYGUARD_H
#define CDISPLAYGUARD_H

#include <QtGlobal>

// Watches the creation of the application object. When the window system cannot be reached (no
// display, or one that refuses us), Qt would abort with a core dump and a page of plugin advice;
// the guard says what is wrong in one line on standard error instead and ends the process with
// `NoDisplayStatus`. What Qt says while the guard is armed is held back and passed on by done(),
// so a start that works prints what it always did.
//
//     CDisplayGuard guard;
//     QApplication app(argc, argv);
//     guard.done();
class CDisplayGuard
{
public:
    static constexpr int NoDisplayStatus = 5;

    CDisplayGuard();
    ~CDisplayGuard();
    CDisplayGuard(const CDisplayGuard &) = delete;
    CDisplayGuard &operator=(const CDisplayGuard &) = delete;

    // The application object exists: passes the held messages on and stops watching.
    void done();

    // The line for a display that cannot be reached; `display` is the DISPLAY variable's value.
    static QByteArray noDisplayLine(const QByteArray &display);

private:
    QtMessageHandler previous;
    bool armed = true;
};

#endif // CDISPLAYGUARD_H
