#ifndef CPACKAGEINSTALLER_H
#define CPACKAGEINSTALLER_H

#include "package/ccommandrunner.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Installs a set of package files of one kind as one transaction of the node's package system,
// which orders, unpacks and configures them itself: the .deb files with one "apt-get install"
// of the files alone (no repositories, nothing fetched), the .rpm files with one "rpm -U". No
// tool may stop at a question: a configuration file that the node changed is kept, the new one
// put beside it. The rpm transaction can be simulated first, with the same options, so that what
// is checked is what runs (the .deb transaction is simulated by its checker, with libapt-pkg's
// own package manager and apt-get's options). An install command is never killed, since a tool
// stopped half-way leaves half-installed packages behind; only the commands that look have a limit.
class CPackageInstaller : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Deb, Rpm, Unknown };
    // The last three characters decide, case-sensitively: "x.DEB" is neither kind.
    static Kind kindOf(const QString &packageFile);
    // Why a file of neither kind is not installed.
    static QString unknownKindText();

    // How long a command that only looks (a query, the check, a simulation) may take by default.
    static constexpr int DefaultQueryTimeoutMs = 30000;
    // How long a transaction waits for a package database that another program holds.
    static constexpr int DefaultLockWaitSeconds = 120;

    // One package of a transaction: the private copy and what the check read from it.
    struct Item {
        QString copy;
        QString name; // as the package system addresses it ("name", or "name:arch")
        QString version;
        QString architecture;
    };

    struct Transaction {
        Kind kind = Kind::Unknown;
        QVector<Item> items;
        bool allowRemovals = false; // the operator agreed to what the set removes
        bool allowDowngrades = false;
        bool allowReinstalls = false;
    };

    enum class Result { Installed, NotInstalled, Unconfigured };

    // What became of one item, as the database shows it afterwards.
    struct Outcome {
        Result result = Result::NotInstalled;
        QString reason; // why it is not installed, in the package system's words
        // Configuration files that the node had changed: kept, the package's new one beside.
        QStringList keptFiles;
    };

    struct Run {
        QVector<Outcome> outcomes; // in item order
        bool locked = false;       // the database stayed busy: nothing was done
        QString lockText;          // who holds it, or the tool's words
        CCommandRunner::Result command;
    };

    struct Simulation {
        bool ok = false;
        QString errorText; // why the package system refuses the set
    };

    explicit CPackageInstaller(QObject *parent = nullptr);

    void setQueryTimeout(int ms) { queryTimeoutMs = ms; }
    void setLockWait(int seconds) { lockWaitSeconds = seconds; }

    // The command and its arguments for `transaction`; `simulate` (rpm only: the checker
    // simulates a .deb transaction with libapt-pkg itself) only asks what it would do.
    QStringList command(const Transaction &transaction, bool simulate) const;

    // Whether rpm would take `transaction`, without doing it.
    Simulation simulate(const Transaction &transaction);
    // Runs `transaction` and tells what became of each item.
    Run run(const Transaction &transaction);

    // The package name in `file` as the package tool reads it ("dpkg -f FILE Package",
    // "rpm -qip FILE"), for a file that the check could not read; empty when the tool cannot.
    QString packageName(Kind kind, const QString &file);
    // The installed version line of `name` as the tool shows it ("Version: 1.0" of "dpkg -s",
    // "Version : 1.0" of "rpm -qi"), for the replace question; empty when it is not installed.
    QString installedVersionLine(Kind kind, const QString &name);

    // The readers of the tools' output (public for the fuzz targets).
    // The line of `text` that begins with `marker`, without its line end; empty when none does.
    static QString lineFrom(const QString &text, const QString &marker);
    // Whether the output of "dpkg -s NAME" says the package is there.
    static bool dpkgSaysInstalled(const QString &status);
    // The package name in the output of "rpm -qip FILE" ("Name        : demo").
    static QString rpmName(const QString &info);
    // The installed versions in the output of "dpkg -s NAME" or "rpm -qi NAME", written as the
    // checkers write a version ("[epoch:]version[-release]"); rpm may hold several side by side.
    static QStringList installedVersions(Kind kind, const QString &status);
    // apt's status line "pmstatus:PACKAGE:PERCENT:TEXT" (or pmerror, pmconffile): its parts.
    struct StatusLine {
        QString kind; // "pmstatus", "pmerror", ...
        QString package;
        double percent = 0;
        QString text;
    };
    static StatusLine parseStatusLine(const QString &line);

signals:
    // What the tool writes while it installs, as it arrives.
    void outputArrived(const QString &text);
    // Item `item` of the running transaction has come `percent` of its way.
    void progress(int item, int percent);

private:
    static QString toolOf(Kind kind);
    static QString lockedText(const QString &holder);
    // Why `tool` failed, in its own words where it gave any.
    static QString failureText(const QString &tool, const CCommandRunner::Result &result);
    // What the tool of `kind` gets over the runner's clean environment.
    static QProcessEnvironment environment(Kind kind);
    static bool addresses(const Item &item, const QString &package);
    int itemOf(const Transaction &transaction, const QString &package) const;
    void onStatusLine(const QString &line);
    void onOutput(const QString &text);
    QVector<Outcome> outcomes(const Transaction &transaction, const QHash<int, QString> &errors,
                              const QString &failure, const QDateTime &started);
    bool waitForRpmLock(QString *holder);

    CCommandRunner runner;
    int queryTimeoutMs = DefaultQueryTimeoutMs;
    int lockWaitSeconds = DefaultLockWaitSeconds;
    // The transaction that runs, and what its status stream said of each item.
    const Transaction *running = nullptr;
    QHash<int, QString> itemErrors;
    QHash<int, int> itemSteps;
    int rpmItem = -1;
    QString pendingOutput;
};

#endif // CPACKAGEINSTALLER_H
