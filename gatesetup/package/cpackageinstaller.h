#ifndef CPACKAGEINSTALLER_H
#define CPACKAGEINSTALLER_H

#include "package/ccommandrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Installs one package file with the system package tool its name calls for ("…deb": dpkg,
// "…rpm": rpm): finds the package's name, asks whether an installed package is to be replaced,
// and runs the install command. The queries are killed after a limit, and a query that hit it
// fails the package; an install command never is killed, since a tool stopped half-way leaves a
// half-installed package behind.
class CPackageInstaller : public QObject
{
    Q_OBJECT

public:
    // Skipped: the tool said it succeeded, yet the version checked is not installed.
    enum class Result { Installed, Kept, Failed, Skipped };

    struct Outcome {
        Result result = Result::Failed;
        int status = 0;    // the failed command's status, 0 unless Failed
        QString errorText; // what the operator is shown for a failure
    };

    // Asked with the package name and its installed version line; true replaces the package.
    using ReplaceQuestion =
        std::function<bool(const QString &packageName, const QString &versionLine)>;

    // How long a command that only looks (a query, the check) may take by default.
    static constexpr int DefaultQueryTimeoutMs = 30000;
    // The status of a package that is never handed to its tool (of neither kind, or refused by
    // the check), as the tools end for that fault.
    static constexpr int RefusedStatus = 1;

    enum class Kind { Deb, Rpm, Unknown };
    // The last three characters decide, case-sensitively: "x.DEB" is neither kind.
    static Kind kindOf(const QString &packageFile);
    // Why a file of neither kind is not installed.
    static QString unknownKindText();

    explicit CPackageInstaller(QObject *parent = nullptr);

    void setQueryTimeout(int ms) { queryTimeoutMs = ms; }

    // Installs `packageFile` (the private copy of the file the operator ticked). `version` is
    // the package's version as the check read it from the file, empty when it did not: then,
    // after a tool that says it succeeded, that version must be installed, as a tool may skip a
    // package and still succeed (dpkg refusing a downgrade).
    Outcome install(const QString &packageFile, const QString &version,
                    const ReplaceQuestion &askReplace);

    // The readers of the tools' output, as install() uses them (public for the fuzz targets).
    // The line of `text` that begins with `marker`, without its line end; empty when none does.
    static QString lineFrom(const QString &text, const QString &marker);
    // Whether the output of "dpkg -s NAME" says the package is there.
    static bool dpkgSaysInstalled(const QString &status);
    // The package name in the output of "rpm -qip FILE" ("Name        : demo").
    static QString rpmName(const QString &info);
    // The installed versions in the output of "dpkg -s NAME" or "rpm -qi NAME", written as the
    // checkers write a version ("[epoch:]version[-release]"); rpm may hold several side by side.
    static QStringList installedVersions(Kind kind, const QString &status);

signals:
    // What the tool writes while it installs, as it arrives.
    void outputArrived(const QString &text);

private:
    static QString failureText(const QString &tool, const CCommandRunner::Result &result);
    Outcome queryTimedOut(const QString &tool, const QStringList &arguments) const;

    CCommandRunner runner;
    int queryTimeoutMs = DefaultQueryTimeoutMs;
    bool installing = false; // the install command runs
};

#endif // CPACKAGEINSTALLER_H
