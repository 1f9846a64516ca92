#include "cpackageinstaller.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace
{

enum class Kind { Deb, Rpm, Unknown };

Kind kindOf(const QString &packageFile)
{
    // The last three characters decide, case-sensitively: "x.DEB" is neither kind.
    if (packageFile.endsWith(QLatin1String("deb"))) return Kind::Deb;
    if (packageFile.endsWith(QLatin1String("rpm"))) return Kind::Rpm;
    return Kind::Unknown;
}

// The commands of each kind, with their arguments exactly in this order.
QStringList nameQuery(Kind kind, const QString &file)
{
    return kind == Kind::Deb ? QStringList{QStringLiteral("-f"), file, QStringLiteral("Package")}
                             : QStringList{QStringLiteral("-qip"), file};
}

QStringList installedQuery(Kind kind, const QString &name)
{
    return {kind == Kind::Deb ? QStringLiteral("-s") : QStringLiteral("-qi"), name};
}

QStringList installCommand(Kind kind, const QString &file)
{
    return kind == Kind::Deb
               ? QStringList{QStringLiteral("-i"), QStringLiteral("--force-overwrite"), file}
               : QStringList{QStringLiteral("-i"), QStringLiteral("--force"), file};
}

} // namespace

CPackageInstaller::CPackageInstaller(QObject *parent) : QObject(parent), runner(this) {}

QString CPackageInstaller::lineFrom(const QString &text, const QString &marker)
{
    // The marker at the start of a line, so that e.g. "Config-Version:" is not taken for it.
    int from = text.startsWith(marker) ? 0 : text.indexOf(QLatin1Char('\n') + marker);
    if (from < 0) return QString();
    if (text.at(from) == QLatin1Char('\n')) ++from;
    const int end = text.indexOf(QLatin1Char('\n'), from);
    return text.mid(from, end < 0 ? -1 : end - from);
}

bool CPackageInstaller::dpkgSaysInstalled(const QString &status)
{
    // "install ok installed" and "hold ok installed" are installed; a package removed with its
    // configuration kept ("deinstall ok config-files") is not there.
    const QStringList words =
        lineFrom(status, QStringLiteral("Status:")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !words.isEmpty() && words.constLast() == QLatin1String("installed");
}

QString CPackageInstaller::failureText(const QString &tool, const CCommandRunner::Result &result)
{
    if (result.outcome == CCommandRunner::Outcome::FailedToStart)
        return tr("%1: команда не найдена").arg(tool);
    const QString error = result.errorText();
    if (!error.isEmpty()) return error;
    const QString output = result.outputText();
    if (!output.isEmpty()) return output;
    if (result.outcome == CCommandRunner::Outcome::Crashed)
        return tr("%1: аварийное завершение").arg(tool);
    return tr("%1: завершено с кодом %2").arg(tool).arg(result.exitCode);
}

CPackageInstaller::Outcome CPackageInstaller::install(const QString &packageFile,
                                                      const ReplaceQuestion &askReplace)
{
    const Kind kind = kindOf(packageFile);
    if (kind == Kind::Unknown) {
        return {Result::Failed, 1,
                tr("Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm")};
    }

    const QString tool = kind == Kind::Deb ? QStringLiteral("dpkg") : QStringLiteral("rpm");
    // A path that begins with "-" must never be read as an option.
    const QString file =
        packageFile.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + packageFile : packageFile;
    QProcessEnvironment environment; // empty: the tool inherits ours unchanged
    // A package script that asks a question gets an answer-free front end, unless the operator
    // chose one.
    if (kind == Kind::Deb && !qEnvironmentVariableIsSet("DEBIAN_FRONTEND")) {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    }

    const CCommandRunner::Result nameResult =
        runner.run(tool, nameQuery(kind, file), queryTimeoutMs, environment);
    QString name = nameResult.outputText();
    if (kind == Kind::Rpm) {
        const QString nameLine = lineFrom(name, QStringLiteral("Name   "));
        name = nameLine.section(QLatin1Char(':'), 1);
    }
    name = name.simplified();

    const CCommandRunner::Result installedResult =
        runner.run(tool, installedQuery(kind, name), queryTimeoutMs, environment);
    const QString status = installedResult.outputText();
    const bool installed =
        installedResult.succeeded() && (kind == Kind::Rpm || dpkgSaysInstalled(status));
    if (installed) {
        QString versionLine = lineFrom(status, kind == Kind::Deb ? QStringLiteral("Version:")
                                                                 : QStringLiteral("Version "));
        if (kind == Kind::Rpm) versionLine = versionLine.simplified();
        if (!askReplace(name, versionLine)) return {Result::Kept, 0, QString()};
    }

    const CCommandRunner::Result installResult =
        runner.run(tool, installCommand(kind, file), -1, environment);
    if (installResult.succeeded()) return {Result::Installed, 0, QString()};
    return {Result::Failed, installResult.status(), failureText(tool, installResult)};
}
