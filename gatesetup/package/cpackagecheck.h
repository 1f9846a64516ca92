#ifndef CPACKAGECHECK_H
#define CPACKAGECHECK_H

#include "package/ccheckreport.h"
#include "package/ccommandrunner.h"
#include "package/cpackageinstaller.h"
#include "package/cpackagelist.h"
#include "package/cprivatecopies.h"

#include <QObject>
#include <QString>
#include <QVector>

// The check of the ticked packages before anything is installed. It takes a private copy of
// each file (what is checked is what is installed), asks the package system's own judges (the
// checker programs gatesetup-debcheck and gatesetup-rpmcheck, built on libapt-pkg and librpm)
// whether each can be installed on this node with the rest of the set, and how the package
// system would run the very transaction that will run: gatesetup-debcheck simulates it with
// libapt-pkg's own package manager, rpm is asked with "rpm -U --test". It knows no widget: it says, in the
// operator's words, what each row shows. After the operator's answers it judges the set again.
class CPackageCheck : public QObject
{
    Q_OBJECT

public:
    enum class Verdict {
        Installable, // the tool gets it
        Refused,     // it cannot be installed: the tool never sees it
        Undecided,   // the check could not tell: the tool gets it and says what is wrong
    };

    struct Package {
        Verdict verdict = Verdict::Undecided;
        QString text;        // the verdict as the row shows it
        QString reason;      // why it is refused (Refused)
        QString copy;        // the private copy to install; empty when the file could not be read
        QString name;        // the package's name, when the check read it
        QString displayName; // the package's name, or its file's name while the check read none
        QString version;
        bool installed = false;
        QString installedVersion;
        CCheckReport::Comparison comparison = CCheckReport::Comparison::Same;
        CPackageInstaller::Kind kind = CPackageInstaller::Kind::Unknown;
        QString architecture;
        // Installed packages that installing it removes, or whose files it takes over: asked
        // about before the run.
        QStringList removes;
        QStringList takesOver;
        bool inSet = true; // false once the operator kept the installed package instead
    };

    struct Result {
        QVector<Package> packages; // in offer order
        // Installed packages that the transaction removes and that no package's check named.
        QStringList otherRemoves;
        // The .deb packages by name in the order the package system would install them.
        QStringList debOrder;
        bool removalsAgreed = false;
    };

    explicit CPackageCheck(QObject *parent = nullptr);

    // Where the checker programs are; by default "../libexec/gatesetup" beside the program.
    void setCheckerFolder(const QString &folder) { checkerFolder = folder; }
    void setTimeout(int ms)
    {
        timeoutMs = ms;
        simulator.setQueryTimeout(ms);
    }

    // Copies and checks `packages`; the event loop runs meanwhile. May be called once.
    Result check(const QVector<CPackageList::Entry> &packages);
    // Judges the packages still in the set again, with what the operator answered.
    void recheck(Result &result);

    // The transaction of `kind` that runs for `result`: every package in the set that is not
    // refused, with what the operator agreed to. The check simulates exactly this.
    static CPackageInstaller::Transaction transaction(const Result &result,
                                                      CPackageInstaller::Kind kind);

    // The note for the replace question of an installed package: the version that would replace
    // it and how it compares; empty when the check did not learn it.
    static QString versionNote(const Package &package);

private:
    void takeCopies(const QVector<CPackageList::Entry> &packages, Result &result);
    void checkSet(Result &result);
    void runChecker(CPackageInstaller::Kind kind, const QVector<int> &members, Result &result);
    void simulate(CPackageInstaller::Kind kind, Result &result);
    void judge(Result &result, int i, const CCheckReport::File &file,
               const QVector<int> &members) const;
    // An unmet dependency, in the operator's words.
    static QString missingText(const Result &result, const QString &dependency);
    // A reason a checker gave, in the operator's words.
    static QString checkerReason(const QString &text, const QString &code);
    // A row refused because the package system refuses the set as a whole.
    static QString refusedSetText(const QString &reason);
    QString failedChecker(const QString &program, const CCommandRunner::Result &run) const;

    CPrivateCopies copies;
    CCommandRunner runner;
    CPackageInstaller simulator;
    QString checkerFolder;
    int timeoutMs = CPackageInstaller::DefaultQueryTimeoutMs;
};

#endif // CPACKAGECHECK_H
