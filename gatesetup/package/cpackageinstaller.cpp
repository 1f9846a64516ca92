#include "package/cpackageinstaller.h"

#include "package/cterminaltext.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QVector>

namespace
{

using Kind = CPackageInstaller::Kind;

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

CPackageInstaller::Kind CPackageInstaller::kindOf(const QString &packageFile)
{
    if (packageFile.endsWith(QLatin1String("deb"))) return Kind::Deb;
    if (packageFile.endsWith(QLatin1String("rpm"))) return Kind::Rpm;
    return Kind::Unknown;
}

QString CPackageInstaller::unknownKindText()
{
    return tr("Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm");
}

CPackageInstaller::CPackageInstaller(QObject *parent) : QObject(parent), runner(this)
{
    // Only an install runs package scripts, which may wait for something; what the queries
    // write is data for this class, not news for the operator.
    connect(&runner, &CCommandRunner::outputArrived, this, [this](const QString &text) {
        if (installing) emit outputArrived(text);
    });
}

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

QString CPackageInstaller::rpmName(const QString &info)
{
    return lineFrom(info, QStringLiteral("Name   ")).section(QLatin1Char(':'), 1).simplified();
}

QStringList CPackageInstaller::installedVersions(Kind kind, const QString &status)
{
    if (kind == Kind::Deb) {
        const QString version = lineFrom(status, QStringLiteral("Version:")).mid(8).trimmed();
        return dpkgSaysInstalled(status) && !version.isEmpty() ? QStringList{version}
                                                               : QStringList();
    }
    // One "Name" line begins each installed package; "Epoch" is there only when it has one.
    struct Evr {
        QString epoch, version, release;
    };
    QVector<Evr> packages;
    const QStringList lines = status.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString field = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (field == QLatin1String("Name")) packages.append(Evr());
        if (packages.isEmpty()) continue;
        if (field == QLatin1String("Epoch")) packages.last().epoch = value;
        if (field == QLatin1String("Version")) packages.last().version = value;
        if (field == QLatin1String("Release")) packages.last().release = value;
    }
    QStringList versions;
    for (const Evr &evr : packages) {
        if (evr.version.isEmpty()) continue;
        QString version = evr.version;
        if (!evr.epoch.isEmpty() && evr.epoch != QLatin1String("(none)"))
            version.prepend(evr.epoch + QLatin1Char(':'));
        if (!evr.release.isEmpty()) version += QLatin1Char('-') + evr.release;
        versions << version;
    }
    return versions;
}

QString CPackageInstaller::failureText(const QString &tool, const CCommandRunner::Result &result)
{
    if (result.outcome == CCommandRunner::Outcome::NotFound)
        return tr("%1: команда не найдена").arg(tool);
    if (result.outcome == CCommandRunner::Outcome::FailedToStart)
        return tr("%1: не удалось запустить: %2").arg(tool, result.startError);
    // What the tool wrote for a terminal, as text; of a flood only its end, marked as such.
    const QString cut = tr("… (начало вывода не показано)\n");
    const QString error = CTerminalText::plain(result.errorText());
    if (!error.isEmpty()) return result.errorDropped > 0 ? cut + error : error;
    const QString output = CTerminalText::plain(result.outputText());
    if (!output.isEmpty()) return result.outputDropped > 0 ? cut + output : output;
    if (result.outcome == CCommandRunner::Outcome::Crashed)
        return tr("%1: аварийное завершение").arg(tool);
    return tr("%1: завершено с кодом %2").arg(tool).arg(result.exitCode);
}

CPackageInstaller::Outcome CPackageInstaller::queryTimedOut(const QString &tool,
                                                            const QStringList &arguments) const
{
    const QString command = (QStringList{tool} + arguments).join(QLatin1Char(' '));
    return {Result::Failed, CCommandRunner::TimedOutStatus,
            tr("Команда \"%1\" не завершилась за %2 с и прервана")
                .arg(command, QString::number(queryTimeoutMs / 1000.0))};
}

CPackageInstaller::Outcome CPackageInstaller::install(const QString &packageFile,
                                                      const QString &version,
                                                      const ReplaceQuestion &askReplace)
{
    const Kind kind = kindOf(packageFile);
    if (kind == Kind::Unknown) return {Result::Failed, RefusedStatus, unknownKindText()};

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

    const QStringList nameArguments = nameQuery(kind, file);
    const CCommandRunner::Result nameResult =
        runner.run(tool, nameArguments, queryTimeoutMs, environment);
    if (nameResult.outcome == CCommandRunner::Outcome::TimedOut)
        return queryTimedOut(tool, nameArguments);
    QString name;
    if (nameResult.succeeded()) {
        name = kind == Kind::Rpm ? rpmName(nameResult.outputText())
                                 : nameResult.outputText().simplified();
    }

    // Without a name there is nothing to look up, and a name that begins with "-" (no valid
    // package name does) would reach the tool as an option: then the install command itself says
    // what is wrong with the file.
    bool installed = false;
    QString status;
    const bool named = !name.isEmpty() && !name.startsWith(QLatin1Char('-'));
    const QStringList installedArguments = installedQuery(kind, name);
    if (named) {
        const CCommandRunner::Result installedResult =
            runner.run(tool, installedArguments, queryTimeoutMs, environment);
        if (installedResult.outcome == CCommandRunner::Outcome::TimedOut)
            return queryTimedOut(tool, installedArguments);
        status = installedResult.outputText();
        installed = installedResult.succeeded() && (kind == Kind::Rpm || dpkgSaysInstalled(status));
    }
    if (installed) {
        QString versionLine = lineFrom(status, kind == Kind::Deb ? QStringLiteral("Version:")
                                                                 : QStringLiteral("Version "));
        if (kind == Kind::Rpm) versionLine = versionLine.simplified();
        if (!askReplace(name, versionLine)) return {Result::Kept, 0, QString()};
    }

    installing = true;
    const CCommandRunner::Result installResult =
        runner.run(tool, installCommand(kind, file), -1, environment);
    installing = false;
    if (!installResult.succeeded())
        return {Result::Failed, installResult.status(), failureText(tool, installResult)};
    if (version.isEmpty() || !named) return {Result::Installed, 0, QString()};

    // What is installed now: a package the tool skipped keeps its old version.
    const CCommandRunner::Result afterResult =
        runner.run(tool, installedArguments, queryTimeoutMs, environment);
    if (afterResult.outcome == CCommandRunner::Outcome::TimedOut)
        return queryTimedOut(tool, installedArguments);
    const QStringList now =
        afterResult.succeeded() ? installedVersions(kind, afterResult.outputText()) : QStringList();
    if (now.contains(version)) return {Result::Installed, 0, QString()};
    const QString instead = now.isEmpty() ? tr("Пакет %1 не установлен.").arg(name)
                                          : tr("Установлена версия %1 пакета %2 вместо %3.")
                                                .arg(now.join(QStringLiteral(", ")), name, version);
    // What the tool said, such as why it skipped the package, and then what is installed.
    const bool silent =
        installResult.standardError.isEmpty() && installResult.standardOutput.isEmpty();
    return {Result::Skipped, 0,
            silent ? instead
                   : failureText(tool, installResult).trimmed() + QLatin1Char('\n') + instead};
}
