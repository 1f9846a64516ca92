#ifndef WIZARDTESTUTIL_H
#define WIZARDTESTUTIL_H

// Helpers of the tests that build the whole wizard: the argument vector it is built from, and
// leaving it as the operator does, with the status the program would end with.

#include "pageids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include <vector>

namespace wizardtest
{

// An argument vector as main() gets it, terminated by a null entry; it outlives the wizard built
// from it.
class Arguments
{
public:
    explicit Arguments(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            storage.append(QFile::encodeName(argument));
        for (QByteArray &argument : storage)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return int(storage.size()); }
    char **argv() { return pointers.data(); }

private:
    QByteArrayList storage;
    std::vector<char *> pointers;
};

// Leaves the shown wizard as the operator would, by "Выход" ("finish": Next from the package
// start page, then the finish button as soon as it may be pressed), the window's close button
// ("close"), "Отмена" ("cancel") or Escape ("escape"); returns the program's status, -1 when the
// wizard stayed open for 10 seconds.
inline int leave(QWizard &wizard, const QString &how)
{
    QTimer presser; // "finish": the finish button, whenever it may be pressed
    QTimer::singleShot(0, &wizard, [&wizard, &presser, how] {
        if (how == QLatin1String("finish")) {
            if (wizard.currentId() == PageId::PkgStart) wizard.next();
            QObject::connect(&presser, &QTimer::timeout, &wizard, [&wizard] {
                QAbstractButton *finish = wizard.button(QWizard::FinishButton);
                if (wizard.isVisible() && finish->isEnabled()) finish->click();
            });
            presser.start(20);
        } else if (how == QLatin1String("close")) {
            wizard.close();
        } else if (how == QLatin1String("cancel")) {
            wizard.button(QWizard::CancelButton)->click();
        } else {
            QTest::keyClick(&wizard, Qt::Key_Escape);
        }
    });
    QTimer guard; // never reached unless the wizard stays
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(-1); });
    guard.start(10000);
    return QApplication::exec();
}

} // namespace wizardtest

#endif // WIZARDTESTUTIL_H
