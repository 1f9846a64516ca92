#include "package/cpackageinstaller.h"

#include "package/cterminaltext.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using Kind = CPackageInstaller::Kind;

// Whether another process holds the lock that `path` is locked by (dpkg and rpm lock their
// databases with fcntl record locks).
QString lockHolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return QString();
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    QString holder;
    if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        const QString pid = QString::number(lock.l_pid);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString name;
        if (comm.open(QIODevice::ReadOnly)) name = QString::fromUtf8(comm.readAll()).trimmed();
        holder = name.isEmpty() ? QObject::tr("процесс %1").arg(pid)
                                : QObject::tr("%1 (процесс %2)").arg(name, pid);
    }
    ::close(fd);
    return holder;
}

// The database locks of dpkg, which apt takes too.
const char *const dpkgLocks[] = {"/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"};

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
    connect(&runner, &CCommandRunner::outputArrived, this, &CPackageInstaller::onOutput);
    connect(&runner, &CCommandRunner::statusLine, this, &CPackageInstaller::onStatusLine);
}

QString CPackageInstaller::toolOf(Kind kind)
{
    return kind == Kind::Deb ? QStringLiteral("apt-get") : QStringLiteral("rpm");
}

QProcessEnvironment CPackageInstaller::environment(Kind kind)
{
    QProcessEnvironment environment;
    // A package script that asks a question gets an answer-free front end: nobody would answer.
    if (kind == Kind::Deb)
        environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return environment;
}

QStringList CPackageInstaller::command(const Transaction &transaction, bool simulate) const
{
    QStringList arguments;
    if (transaction.kind == Kind::Deb) {
        // What the operator agreed to, and nothing beyond: a removal that was not asked about
        // stops the transaction before it starts.
        arguments << QStringLiteral("install") << QStringLiteral("--yes");
        if (!transaction.allowRemovals) arguments << QStringLiteral("--no-remove");
        if (transaction.allowDowngrades) arguments << QStringLiteral("--allow-downgrades");
        if (transaction.allowReinstalls) arguments << QStringLiteral("--reinstall");
        // The ticked files alone: no repository is read, so nothing is fetched.
        arguments << QStringLiteral("-o") << QStringLiteral("Dir::Etc::SourceList=")
                  << QStringLiteral("-o") << QStringLiteral("Dir::Etc::SourceParts=")
                  << QStringLiteral("-o")
                  << QStringLiteral("APT::Install-Recommends=false")
                  // No conffile question: the node's changed file stays, the new one beside it.
                  << QStringLiteral("-o") << QStringLiteral("Dpkg::Options::=--force-confdef")
                  << QStringLiteral("-o") << QStringLiteral("Dpkg::Options::=--force-confold")
                  << QStringLiteral("-o")
                  << QStringLiteral("DPkg::Lock::Timeout=%1").arg(lockWaitSeconds)
                  << QStringLiteral("-o") << QStringLiteral("APT::Status-Fd=3");
        for (const Item &item : transaction.items)
            arguments << item.copy;
        return arguments;
    }
    arguments << QStringLiteral("-U");
    if (simulate)
        arguments << QStringLiteral("--test");
    else
        arguments << QStringLiteral("--percent") << QStringLiteral("-v");
    if (transaction.allowDowngrades) arguments << QStringLiteral("--oldpackage");
    if (transaction.allowReinstalls) arguments << QStringLiteral("--replacepkgs");
    // The copies are absolute paths: none can be read as an option.
    arguments << QStringLiteral("--");
    for (const Item &item : transaction.items)
        arguments << item.copy;
    return arguments;
}

CPackageInstaller::Simulation CPackageInstaller::simulate(const Transaction &transaction)
{
    // The .deb transaction is simulated by the checker, with libapt-pkg's own package manager.
    Simulation simulation;
    if (transaction.kind != Kind::Rpm || transaction.items.isEmpty()) {
        simulation.ok = true;
        return simulation;
    }
    const QString tool = toolOf(transaction.kind);
    const CCommandRunner::Result result =
        runner.run(tool, command(transaction, true), queryTimeoutMs, environment(transaction.kind));
    simulation.ok = result.succeeded();
    if (!simulation.ok) simulation.errorText = failureText(tool, result);
    return simulation;
}

QString CPackageInstaller::lockedText(const QString &holder)
{
    return tr("База пакетов занята другой программой: %1").arg(holder);
}

QString CPackageInstaller::failureText(const QString &tool, const CCommandRunner::Result &result)
{
    if (result.outcome == CCommandRunner::Outcome::NotFound)
        return tr("%1: команда не найдена").arg(tool);
    if (result.outcome == CCommandRunner::Outcome::FailedToStart)
        return tr("%1: не удалось запустить: %2").arg(tool, result.startError);
    // The tool's own reasons: its error lines, apt's "E:" without the mark, its warnings and
    // notes left out; of a flood only the end.
    QStringList lines;
    const QStringList all =
        CTerminalText::plain(result.errorText()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : all) {
        if (line.startsWith(QLatin1String("W: ")) || line.startsWith(QLatin1String("N: ")))
            continue;
        lines << (line.startsWith(QLatin1String("E: ")) ? line.mid(3) : line).trimmed();
    }
    if (lines.size() > 20) lines = lines.mid(lines.size() - 20);
    if (!lines.isEmpty()) return lines.join(QLatin1Char('\n'));
    if (result.outcome == CCommandRunner::Outcome::Crashed)
        return tr("%1: аварийное завершение").arg(tool);
    return tr("%1: завершено с кодом %2").arg(tool).arg(result.status());
}

bool CPackageInstaller::addresses(const Item &item, const QString &package)
{
    // apt and dpkg qualify a name with its architecture where it could be ambiguous.
    const QString arch = package.section(QLatin1Char(':'), 1);
    return item.name.section(QLatin1Char(':'), 0, 0) == package.section(QLatin1Char(':'), 0, 0) &&
           (arch.isEmpty() || arch == item.architecture);
}

int CPackageInstaller::itemOf(const Transaction &transaction, const QString &package) const
{
    for (int i = 0; i < transaction.items.size(); ++i) {
        if (addresses(transaction.items.at(i), package)) return i;
    }
    return -1;
}

CPackageInstaller::StatusLine CPackageInstaller::parseStatusLine(const QString &line)
{
    // The package may hold a colon of its own ("libc6:i386"): the percentage is the first field
    // after it that reads as a number.
    StatusLine parsed;
    const QStringList fields = line.split(QLatin1Char(':'));
    if (fields.size() < 4) return parsed;
    for (int n = 2; n + 1 < fields.size(); ++n) {
        bool number = false;
        const double percent = fields.at(n).toDouble(&number);
        if (!number) continue;
        parsed.kind = fields.at(0);
        parsed.package = fields.mid(1, n - 1).join(QLatin1Char(':'));
        parsed.percent = percent;
        parsed.text = fields.mid(n + 1).join(QLatin1Char(':'));
        break;
    }
    return parsed;
}

void CPackageInstaller::onStatusLine(const QString &line)
{
    if (!running) return;
    const StatusLine status = parseStatusLine(line);
    const int item = itemOf(*running, status.package);
    if (item < 0) return;
    if (status.kind == QLatin1String("pmerror")) {
        itemErrors[item] = status.text.trimmed();
        return;
    }
    if (status.kind != QLatin1String("pmstatus")) return;
    // Each package passes some five steps (prepare, unpack, install, prepare to configure,
    // configure, installed): each step moves its row on; the end is told by the database.
    const int steps = ++itemSteps[item];
    emit progress(item, qMin(95, steps * 18));
}

void CPackageInstaller::onOutput(const QString &text)
{
    if (!running) return;
    emit outputArrived(text);
    if (running->kind != Kind::Rpm) return;
    // rpm -U --percent -v: a line "NAME-VERSION-RELEASE.ARCH" as each package begins, then
    // "%% PERCENT" lines for it.
    pendingOutput += text;
    int end;
    while ((end = pendingOutput.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = pendingOutput.left(end).trimmed();
        pendingOutput.remove(0, end + 1);
        if (line.startsWith(QLatin1String("%%"))) {
            if (rpmItem >= 0) emit progress(rpmItem, qMin(95, int(line.mid(2).toDouble())));
            continue;
        }
        for (int i = 0; i < running->items.size(); ++i) {
            const Item &item = running->items.at(i);
            QString version = item.version;
            if (version.contains(QLatin1Char(':'))) version = version.section(QLatin1Char(':'), 1);
            if (line == QStringLiteral("%1-%2.%3").arg(item.name, version, item.architecture))
                rpmItem = i;
        }
    }
    if (pendingOutput.size() > 4096) pendingOutput.clear();
}

bool CPackageInstaller::waitForRpmLock(QString *holder)
{
    // rpm would wait for its lock without end: the wait is bounded here, before rpm starts.
    const CCommandRunner::Result eval = runner.run(
        toolOf(Kind::Rpm), {QStringLiteral("--eval"), QStringLiteral("%{_rpmlock_path}")},
        queryTimeoutMs, environment(Kind::Rpm));
    const QString path = eval.outputText().trimmed();
    if (!eval.succeeded() || !path.startsWith(QLatin1Char('/'))) return true;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        *holder = lockHolder(path);
        if (holder->isEmpty()) return true;
        if (waited.elapsed() >= qint64(lockWaitSeconds) * 1000) return false;
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

CPackageInstaller::Run CPackageInstaller::run(const Transaction &transaction)
{
    Run run;
    run.outcomes.resize(transaction.items.size());
    if (transaction.items.isEmpty()) return run;
    const QString tool = toolOf(transaction.kind);

    if (transaction.kind == Kind::Rpm && !waitForRpmLock(&run.lockText)) {
        run.locked = true;
        for (Outcome &outcome : run.outcomes)
            outcome.reason = lockedText(run.lockText);
        return run;
    }

    const QDateTime started = QDateTime::currentDateTime();
    running = &transaction;
    itemErrors.clear();
    itemSteps.clear();
    rpmItem = -1;
    pendingOutput.clear();
    runner.setStatusChannel(transaction.kind == Kind::Deb);
    run.command = runner.run(tool, command(transaction, false), -1, environment(transaction.kind));
    runner.setStatusChannel(false);
    running = nullptr;

    QString failure;
    if (!run.command.succeeded()) {
        failure = failureText(tool, run.command);
        if (transaction.kind == Kind::Deb) {
            for (const char *lock : dpkgLocks) {
                const QString holder = lockHolder(QString::fromLatin1(lock));
                if (holder.isEmpty()) continue;
                run.locked = true;
                run.lockText = holder;
                failure = lockedText(holder);
                break;
            }
        }
    }
    run.outcomes = outcomes(transaction, itemErrors, failure, started);
    if (run.locked) {
        // Nothing was done; but what the database shows is what the rows show.
        for (const Outcome &outcome : qAsConst(run.outcomes)) {
            if (outcome.result != Result::NotInstalled) run.locked = false;
        }
    }
    return run;
}

QVector<CPackageInstaller::Outcome> CPackageInstaller::outcomes(const Transaction &transaction,
                                                                const QHash<int, QString> &errors,
                                                                const QString &failure,
                                                                const QDateTime &started)
{
    QVector<Outcome> result(transaction.items.size());
    QStringList names;
    for (const Item &item : transaction.items) {
        if (!item.name.isEmpty()) names << item.name;
    }
    // What the database holds now, and of each package its configuration files.
    const bool deb = transaction.kind == Kind::Deb;
    const QStringList query =
        deb ? QStringList{QStringLiteral("-W"),
                          QStringLiteral("-f=${binary:Package}\\t${Version}\\t${Architecture}\\t${"
                                         "db:Status-Abbrev}\\n${Conffiles}\\n"),
                          QStringLiteral("--")} +
                  names
            : QStringList{QStringLiteral("-q"), QStringLiteral("--qf"),
                          QStringLiteral(
                              "%{NAME}\\t%|EPOCH?{%{EPOCH}:}:{}|%{VERSION}-%{RELEASE}"
                              "\\t%{ARCH}\\tii\\n[ %{FILENAMES} %{FILEFLAGS:fflags}\\n]"),
                          QStringLiteral("--")} +
                  names;
    const CCommandRunner::Result now =
        names.isEmpty() ? CCommandRunner::Result()
                        : runner.run(deb ? QStringLiteral("dpkg-query") : QStringLiteral("rpm"),
                                     query, queryTimeoutMs, environment(transaction.kind));
    struct Found {
        QString version;
        QString state;
        QStringList configFiles;
    };
    QHash<int, QVector<Found>> found;
    int current = -1;
    const QStringList lines = now.outputText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char(' '))) {
            // deb: " /etc/file md5sum [obsolete]"; rpm: " /etc/file FLAGS", "c" for config.
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (current < 0 || words.isEmpty() || found[current].isEmpty()) continue;
            if (!deb && (words.size() < 2 || !words.at(1).contains(QLatin1Char('c')))) continue;
            found[current].last().configFiles << words.at(0);
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        current = -1;
        if (fields.size() < 4) continue;
        for (int i = 0; i < transaction.items.size(); ++i) {
            const Item &item = transaction.items.at(i);
            if (addresses(item, fields.at(0)) &&
                (item.architecture.isEmpty() || fields.at(2) == item.architecture))
                current = i;
        }
        if (current >= 0) found[current].append({fields.at(1), fields.at(3).trimmed(), {}});
    }

    for (int i = 0; i < transaction.items.size(); ++i) {
        const Item &item = transaction.items.at(i);
        Outcome &outcome = result[i];
        const QVector<Found> versions = found.value(i);
        QStringList installedVersions;
        const Found *match = nullptr;
        for (const Found &f : versions) {
            // The second letter of "ii", "iU", "rc": installed, unpacked, only its files left...
            const bool there = f.state.size() >= 2 && f.state.at(1) != QLatin1Char('n') &&
                               f.state.at(1) != QLatin1Char('c');
            if (!there) continue;
            installedVersions << f.version;
            // A version the check could not read: whatever the tool left there, unless it said
            // that this package failed.
            if (f.version == item.version || (item.version.isEmpty() && errors.value(i).isEmpty()))
                match = &f;
        }
        const QString said = errors.value(i);
        if (item.name.isEmpty()) {
            // The check could not read the package: the tool's word is all there is.
            outcome.result =
                failure.isEmpty() && said.isEmpty() ? Result::Installed : Result::NotInstalled;
            outcome.reason = said.isEmpty() ? failure : said;
            continue;
        }
        if (match && match->state.size() >= 2 && match->state.at(1) == QLatin1Char('i')) {
            outcome.result = Result::Installed;
            // The node's changed file stayed; the package's new one lies beside it, written now.
            for (const QString &file : match->configFiles) {
                for (const char *suffix : {".dpkg-dist", ".rpmnew"}) {
                    const QFileInfo beside(file + QLatin1String(suffix));
                    // dpkg dates what it unpacks as the package does; the change time is now.
                    if (beside.exists() && beside.metadataChangeTime() >= started.addSecs(-1))
                        outcome.keptFiles << file << beside.filePath();
                }
            }
            continue;
        }
        if (match) {
            outcome.result = Result::Unconfigured;
            outcome.reason = said.isEmpty() ? failure : said;
            continue;
        }
        outcome.result = Result::NotInstalled;
        QString reason = said.isEmpty() ? failure : said;
        if (reason.isEmpty()) {
            // The tool said it succeeded, yet the checked version is not there.
            reason = installedVersions.isEmpty()
                         ? tr("Пакет %1 не установлен.").arg(item.name)
                         : tr("Установлена версия %1 пакета %2 вместо %3.")
                               .arg(installedVersions.join(QStringLiteral(", ")), item.name,
                                    item.version);
        }
        outcome.reason = reason;
    }
    return result;
}

QString CPackageInstaller::packageName(Kind kind, const QString &file)
{
    const bool deb = kind == Kind::Deb;
    const CCommandRunner::Result result =
        runner.run(deb ? QStringLiteral("dpkg") : QStringLiteral("rpm"),
                   deb ? QStringList{QStringLiteral("-f"), file, QStringLiteral("Package")}
                       : QStringList{QStringLiteral("-qip"), file},
                   queryTimeoutMs, environment(kind));
    if (!result.succeeded()) return QString();
    return deb ? result.outputText().simplified() : rpmName(result.outputText());
}

QString CPackageInstaller::installedVersionLine(Kind kind, const QString &name)
{
    // A name that begins with "-" (no valid package name does) would reach the tool as an option.
    if (name.isEmpty() || name.startsWith(QLatin1Char('-'))) return QString();
    const bool deb = kind == Kind::Deb;
    const CCommandRunner::Result result =
        runner.run(deb ? QStringLiteral("dpkg") : QStringLiteral("rpm"),
                   {deb ? QStringLiteral("-s") : QStringLiteral("-qi"), name}, queryTimeoutMs,
                   environment(kind));
    if (!result.succeeded()) return QString();
    const QString status = result.outputText();
    if (deb && !dpkgSaysInstalled(status)) return QString();
    QString versionLine =
        lineFrom(status, deb ? QStringLiteral("Version:") : QStringLiteral("Version "));
    if (!deb) versionLine = versionLine.simplified();
    return versionLine;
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
