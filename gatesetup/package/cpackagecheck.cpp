/*
 * Judges whether a set of package files can be installed and words the verdict for the operator.
 * The files are first copied privately, and the copies, not the originals, go to one external
 * checker per package kind; its report is turned into a verdict and a text for each package. Rpm
 * packages that are not refused then go through a simulated transaction as well. All state of a
 * check lives in the Result, whose packages keep the order of the given list, so that indexes into
 * it stay valid from step to step. A later recheck judges the same copies again.
 */
#include "package/cpackagecheck.h"

#include "cprivatefolder.h"
#include "package/checkers/checkreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <memory>

namespace
{

// A checker's report lists a few lines per package: a longer one is not a report.
constexpr int ReportLimit = 4 * 1024 * 1024;

} // namespace

// The checkers are looked for beside the program's own folder: a program in /usr/bin gives
// /usr/libexec/gatesetup, since cleanPath() resolves the ".." in the text of the path.
CPackageCheck::CPackageCheck(QObject *parent)
    : QObject(parent), runner(this), simulator(this),
      checkerFolder(QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/../libexec/gatesetup")))
{
    // Output beyond the limit shows up as outputDropped, and runChecker() then treats the whole
    // run as failed instead of parsing part of a report.
    runner.setOutputLimit(ReportLimit);
}

// Gives an empty string when the package is not installed or its version is not known, because the
// comparison has a meaning only against an installed version.
QString CPackageCheck::versionNote(const Package &package)
{
    if (!package.installed || package.version.isEmpty()) return QString();
    switch (package.comparison) {
    case CCheckReport::Comparison::Newer:
        return tr("Будет установлена версия %1 — новее установленной %2.")
            .arg(package.version, package.installedVersion);
    case CCheckReport::Comparison::Same:
        return tr("Будет установлена версия %1 — та же, что и установленная.").arg(package.version);
    case CCheckReport::Comparison::Older:
        return tr("Будет установлена версия %1 — старее установленной %2.")
            .arg(package.version, package.installedVersion);
    }
    return QString();
}

// The steps depend on their order: the entries are sized first because takeCopies() writes into
// them by index, and checkSet() needs both the copy and the kind. The display name starts as the
// file name and is replaced once a checker reports the package's own name.
CPackageCheck::Result CPackageCheck::check(const QVector<CPackageList::Entry> &packages)
{
    Result result;
    result.packages.resize(packages.size());
    for (int i = 0; i < packages.size(); ++i) {
        Package &package = result.packages[i];
        package.displayName = packages.at(i).fileName();
        package.kind = CPackageInstaller::kindOf(packages.at(i).file);
    }
    takeCopies(packages, result);
    for (Package &package : result.packages) {
        // A package whose copy failed is passed over here, so it keeps the copy error as its
        // reason.
        if (!package.copy.isEmpty() && package.kind == CPackageInstaller::Kind::Unknown) {
            package.verdict = Verdict::Refused;
            package.reason = package.text = CPackageInstaller::unknownKindText();
        }
    }
    checkSet(result);
    return result;
}

// Copies nothing anew: the paths in the result are used again, so they must still exist. A package
// whose inSet has changed since the last check is now judged with, or left out of, the set.
void CPackageCheck::recheck(Result &result)
{
    checkSet(result);
}

// Splits the set by kind and has each part judged. A package outside the set is not touched and
// keeps the verdict and details of its last check, which missingText() makes use of.
void CPackageCheck::checkSet(Result &result)
{
    // Only what can still be installed is judged again: a refusal for want of a file or of a
    // kind stands.
    QVector<int> debs;
    QVector<int> rpms;
    for (int i = 0; i < result.packages.size(); ++i) {
        Package &package = result.packages[i];
        if (!package.inSet || package.copy.isEmpty() ||
            package.kind == CPackageInstaller::Kind::Unknown)
            continue;
        package.removes.clear();
        package.takesOver.clear();
        (package.kind == CPackageInstaller::Kind::Deb ? debs : rpms).append(i);
    }
    // The checker runs only add to these two lists, so without clearing them a recheck would keep
    // entries of the previous set.
    result.otherRemoves.clear();
    result.debOrder.clear();
    // The .deb checker simulates the transaction itself, with libapt-pkg's own package manager;
    // rpm is asked apart.
    if (!debs.isEmpty()) runChecker(CPackageInstaller::Kind::Deb, debs, result);
    if (!rpms.isEmpty()) runChecker(CPackageInstaller::Kind::Rpm, rpms, result);
    // Has to follow the checker run: transaction() leaves out what was refused there and takes
    // name, version and architecture from its report.
    simulate(CPackageInstaller::Kind::Rpm, result);
}

// Builds the transaction from the packages of one kind that are in the set and not refused.
// Undecided ones are included, so a check that could not be carried out does not by itself keep a
// package out.
CPackageInstaller::Transaction CPackageCheck::transaction(const Result &result,
                                                          CPackageInstaller::Kind kind)
{
    CPackageInstaller::Transaction transaction;
    transaction.kind = kind;
    transaction.allowRemovals = result.removalsAgreed;
    for (const Package &package : result.packages) {
        if (package.kind != kind || !package.inSet || package.verdict == Verdict::Refused)
            continue;
        transaction.items.append({package.copy, package.name, package.version,
                                  package.architecture});
        // One such package sets the permission for the whole transaction: with 2.0 installed and
        // 1.5 chosen, downgrades are allowed for all its items. The same holds for reinstalls
        // below.
        if (package.installed && package.comparison == CCheckReport::Comparison::Older)
            transaction.allowDowngrades = true;
        if (package.installed && package.comparison == CCheckReport::Comparison::Same)
            transaction.allowReinstalls = true;
    }
    return transaction;
}

// Puts the planned transaction to the package system and, if it fails, refuses every package that
// took part, since the error belongs to the set and not to one file.
void CPackageCheck::simulate(CPackageInstaller::Kind kind, Result &result)
{
    CPackageInstaller::Transaction planned = transaction(result, kind);
    // Nothing of this kind is left to install, so there is nothing to ask about and no verdict
    // changes.
    if (planned.items.isEmpty()) return;
    // What the operator will be asked about is what the package system would remove.
    planned.allowRemovals = true;
    const CPackageInstaller::Simulation simulation = simulator.simulate(planned);
    if (!simulation.ok) {
        // The filter matches the one in transaction(), so just the planned packages are refused
        // and earlier refusals keep their own reasons.
        for (Package &package : result.packages) {
            if (package.kind != kind || !package.inSet || package.verdict == Verdict::Refused)
                continue;
            package.verdict = Verdict::Refused;
            package.reason = package.text = refusedSetText(simulation.errorText);
        }
    }
}

// Shared by simulate() and runChecker(), so that a refused transaction reads the same whichever of
// them found it.
QString CPackageCheck::refusedSetText(const QString &reason)
{
    return tr("система пакетов отказывает в установке: %1").arg(reason);
}

// Fills in the copy path of each package, or refuses the package with the copy error. The call
// returns only after the thread has ended, but the local event loop handles other events of this
// thread meanwhile, so slots can run before check() returns.
void CPackageCheck::takeCopies(const QVector<CPackageList::Entry> &packages, Result &result)
{
    QStringList files;
    for (const CPackageList::Entry &entry : packages)
        files << entry.file;
    // Read in a thread of its own: a large file must not stop the window.
    QVector<CPrivateCopies::Copy> taken;
    std::atomic_bool stop{false};
    // The lambda holds references to locals of this function, so the thread must have ended before
    // they go out of scope; wait() below sees to that.
    std::unique_ptr<QThread> thread(
        QThread::create([this, &files, &taken, &stop] { taken = copies.take(files, stop); }));
    QEventLoop loop;
    // Connected before the start so that the signal cannot be missed. It comes from another thread
    // and is therefore queued: even if copying ends before exec(), quit() is delivered once the
    // loop runs.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The loop ends early only when the program is leaving: what is left is not copied.
    stop = true;
    // Only after this may `taken` be read here, as the thread writes it; destroying a QThread that
    // still runs would also abort the program.
    thread->wait();

    // Packages beyond the end of `taken` count as interrupted: with three files and one entry in
    // it, the second and third are refused.
    for (int i = 0; i < packages.size(); ++i) {
        Package &package = result.packages[i];
        const CPrivateCopies::Copy copy =
            i < taken.size() ? taken.at(i) : CPrivateCopies::Copy{QString(), tr("прервано")};
        package.copy = copy.path;
        // An empty path is the mark of a failed copy, and checkSet() leaves such a package out
        // from then on.
        if (copy.path.isEmpty()) {
            package.verdict = Verdict::Refused;
            package.reason = package.text = copy.error;
        }
    }
}

QString CPackageCheck::checkerReason(const QString &text, const QString &code)
{
    // The package library's own words pass as they are; the checker's codes are worded here.
    if (!text.isEmpty()) return text;
    using namespace checkreport::code;
    // QT_TR_NOOP only marks the words for translation; tr() is applied on the match, so the
    // language is the one in force at the call.
    static const struct {
        std::string_view code;
        const char *text;
    } words[] = {
        {UnknownError, QT_TR_NOOP("неизвестная ошибка")},
        {NotInCache, QT_TR_NOOP("пакет не найден в кэше пакетов")},
        {NoName, QT_TR_NOOP("в управляющих сведениях пакета нет его имени")},
        {NotRpm, QT_TR_NOOP("это не пакет rpm")},
        {NotDeb, QT_TR_NOOP("это не пакет deb")},
        {NotDebName, QT_TR_NOOP("имя файла не оканчивается на .deb")},
        {Unreadable, QT_TR_NOOP("пакет не прочитан")},
        {SourcePackage, QT_TR_NOOP("это пакет исходных текстов")},
        {NoConfiguration, QT_TR_NOOP("не прочитана конфигурация rpm")},
        {NoDatabase, QT_TR_NOOP("не открыта база данных пакетов rpm")},
    };
    // Kept in a variable because the string_view in the loop points into its data.
    const QByteArray given = code.toUtf8();
    for (const auto &word : words) {
        if (std::string_view(given.constData(), size_t(given.size())) == word.code)
            return tr(word.text);
    }
    // A code without an entry in the table is shown as it is, so a checker with a new code still
    // gives the operator something to report.
    return tr("неизвестная причина (%1)").arg(code);
}

// Words a run that brought no usable report. Each outcome but a normal exit has a fixed text;
// after a normal exit the program's own last line of error text is preferred to the bare exit
// code.
QString CPackageCheck::failedChecker(const QString &program,
                                     const CCommandRunner::Result &run) const
{
    switch (run.outcome) {
    case CCommandRunner::Outcome::NotFound:
        return tr("нет программы %1").arg(program);
    case CCommandRunner::Outcome::FailedToStart:
        return tr("программа %1 не запускается: %2").arg(program, run.startError);
    case CCommandRunner::Outcome::Crashed:
        return tr("аварийное завершение программы %1").arg(program);
    case CCommandRunner::Outcome::TimedOut:
        // Divided as a floating-point number so that part of a second is kept: 1500 ms is shown as
        // 1.5.
        return tr("программа %1 не ответила за %2 с").arg(program).arg(timeoutMs / 1000.0);
    case CCommandRunner::Outcome::Exited:
        break;
    }
    // Such as the loader's word that a library is missing on this node.
    const QStringList lines = run.errorText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty()
               ? tr("программа %1 завершилась с кодом %2").arg(program).arg(run.exitCode)
               : lines.constLast().trimmed();
}

// Runs one checker over all members at once and carries its report into the result. The report
// speaks of files by their position among the arguments, so position k always goes through
// members: with members {0, 2, 5}, file 1 of the report is package 2. The caller passes only Deb
// or Rpm, as any kind but Deb selects the rpm checker.
void CPackageCheck::runChecker(CPackageInstaller::Kind kind, const QVector<int> &members,
                               Result &result)
{
    const QString program = kind == CPackageInstaller::Kind::Deb
                                ? QStringLiteral("gatesetup-debcheck")
                                : QStringLiteral("gatesetup-rpmcheck");
    QStringList arguments;
    for (const int i : members)
        arguments << result.packages.at(i).copy;
    // The checker runs as root: only one that nobody else can have planted or changed.
    const QString path = checkerFolder + QLatin1Char('/') + program;
    const QFileInfo found(path);
    QString failure;
    QString trusted;
    CCheckReport report;
    // exists() follows links, so a link to nowhere would look like a missing program; the second
    // test sends it on to checkProgram() instead.
    if (!found.exists() && !found.isSymLink()) {
        // A result made by hand, so that a missing checker is worded like one the runner could not
        // find.
        CCommandRunner::Result missing;
        missing.outcome = CCommandRunner::Outcome::NotFound;
        failure = failedChecker(program, missing);
    } else if (!CPrivateFolder::checkProgram(path, &trusted, &failure)) {
        failure = tr("программа %1 не запущена: %2").arg(path, failure);
    } else {
        // What is run is the path that checkProgram() handed back, not the one it was given.
        const CCommandRunner::Result run = runner.run(trusted, arguments, timeoutMs);
        if (!run.succeeded())
            failure = failedChecker(program, run);
        else if (run.outputDropped > 0)
            failure = tr("слишком длинный ответ программы %1").arg(program);
        else
            report = CCheckReport::parse(run.standardOutput, members.size());
        // A checker can end normally and still report that the check as a whole failed; errors of
        // a single file are handled in judge().
        if (!report.error.isEmpty() || !report.errorCode.isEmpty())
            failure = checkerReason(report.error, report.errorCode);
    }
    // Without a report nothing is known against the packages, so they become undecided and not
    // refused.
    if (!failure.isEmpty()) {
        for (const int i : members) {
            Package &package = result.packages[i];
            package.verdict = Verdict::Undecided;
            package.text = tr("проверка не выполнена: %1").arg(failure);
        }
        return;
    }

    // First what each package is, so that a refusal can name the package it needs.
    for (int k = 0; k < members.size(); ++k) {
        const CCheckReport::File &file = report.files.at(k);
        Package &package = result.packages[members.at(k)];
        package.name = file.name;
        // A package whose name was not read keeps the display name it had, at first that of its
        // file.
        if (!file.name.isEmpty()) package.displayName = file.name;
        package.version = file.version;
        package.installed = file.installed;
        package.installedVersion = file.installedVersion;
        package.comparison = file.comparison;
        package.architecture = file.architecture;
    }
    // Every member gets a new verdict here, so a refusal from an earlier check does not outlive a
    // change of the set.
    for (int k = 0; k < members.size(); ++k)
        judge(result, members.at(k), report.files.at(k), members);

    // The transaction of what is left, as the checker simulated it.
    if (!report.transactionError.isEmpty()) {
        for (const int i : members) {
            Package &package = result.packages[i];
            // A package refused for itself keeps its more exact reason; installable and undecided
            // ones take that of the transaction.
            if (package.verdict == Verdict::Refused) continue;
            package.verdict = Verdict::Refused;
            package.reason = package.text = refusedSetText(report.transactionError);
        }
        return;
    }
    if (kind == CPackageInstaller::Kind::Deb) {
        // The order holds positions among the members: with members {1, 3} and order 1, 0, the
        // name of package 3 comes before that of package 1.
        for (const int k : report.order)
            result.debOrder << result.packages.at(members.at(k)).name;
    }
    for (const QString &removed : report.otherRemoves) {
        // Both checkers may add to this list, so a name already there is not repeated.
        if (!result.otherRemoves.contains(removed)) result.otherRemoves << removed;
    }
}

// Turns the report on one file into a verdict, testing for refusal first, then for a file that is
// no package, then for an undecided check; what passes all three is installable. It reads names
// and versions of other members, so runChecker() must have filled those in for all of them before
// the first call.
void CPackageCheck::judge(Result &result, int i, const CCheckReport::File &file,
                          const QVector<int> &members) const
{
    Package &package = result.packages[i];
    // Splits the victims by whether the system needs them: ordinary ones are kept for the operator
    // to be asked about, essential ones are listed among the reasons for refusal.
    auto victims = [](const QVector<CCheckReport::File::Victim> &list, bool essential) {
        QStringList names;
        for (const CCheckReport::File::Victim &victim : list) {
            if (victim.essential == essential) names << victim.package;
        }
        return names;
    };
    package.removes = victims(file.removes, false);
    package.takesOver = victims(file.takesOver, false);
    if (file.refused()) {
        // All reasons are collected and joined, so the operator sees every obstacle at once and
        // not only the first.
        QStringList reasons;
        for (const QString &dependency : file.missing)
            reasons << missingText(result, dependency);
        for (const QString &needed : file.unconfigured)
            reasons << tr("нужный пакет %1 только распакован, не настроен").arg(needed);
        for (const QString &victim : victims(file.removes, true))
            reasons << tr("удалит пакет %1, необходимый системе").arg(victim);
        for (const QString &victim : victims(file.takesOver, true))
            reasons << tr("заменит файлы пакета %1, необходимого системе").arg(victim);
        // The pair holds the package first and the file second, the reverse of their order in the
        // sentence.
        for (const auto &owned : file.fileConflicts)
            reasons << tr("файл %1 принадлежит пакету %2").arg(owned.second, owned.first);
        // sameAs is a position among the members, not an index into result.packages; a negative or
        // too large one adds no reason.
        if (file.sameAs >= 0 && file.sameAs < members.size()) {
            const Package &other = result.packages.at(members.at(file.sameAs));
            reasons << tr("выбрана и другая версия этого пакета: %1 %2")
                           .arg(other.displayName, other.version);
        }
        if (!file.corrupt.isEmpty()) reasons << tr("файл пакета повреждён: %1").arg(file.corrupt);
        for (const QString &other : file.conflicts)
            reasons << tr("конфликтует с %1").arg(other);
        for (const auto &broken : file.breaks)
            reasons << tr("нарушит зависимость пакета %1: %2").arg(broken.first, broken.second);
        if (!file.badArchitecture.isEmpty()) {
            reasons << tr("архитектура %1 не подходит для %2")
                           .arg(file.badArchitecture, file.nodeArchitectures);
        }
        for (const auto &need : file.refusedNeeds) {
            const int j = members.at(need.first);
            reasons << tr("нужен пакет %1, который не может быть установлен")
                           .arg(result.packages.at(j).displayName);
        }
        package.verdict = Verdict::Refused;
        package.reason = package.text = reasons.join(QStringLiteral("; "));
        return;
    }
    // A file that is no package at all is no package to install: rpm itself would read it as a
    // list of packages and install them from wherever it names, never copied nor checked, and
    // apt-get would refuse the whole transaction for it.
    const auto is = [&file](std::string_view code) {
        // The length is passed along because a string_view need not end in a zero byte.
        return file.undecidedCode == QLatin1String(code.data(), int(code.size()));
    };
    if (is(checkreport::code::NotRpm) || is(checkreport::code::NotDeb)) {
        package.verdict = Verdict::Refused;
        package.reason = package.text = checkerReason(QString(), file.undecidedCode);
        return;
    }
    // The checker may give its reason as text or as a code; either one leaves the package
    // undecided.
    const bool undecided = !file.undecided.isEmpty() || !file.undecidedCode.isEmpty();
    if (undecided || !file.described) {
        package.verdict = Verdict::Undecided;
        package.text = tr("проверка не выполнена: %1")
                           .arg(undecided ? checkerReason(file.undecided, file.undecidedCode)
                                          : tr("нет сведений о пакете"));
        return;
    }
    package.verdict = Verdict::Installable;
    // The comparison is consulted only for an installed package; for a new one there is no version
    // to compare with.
    if (!file.installed) {
        package.text = tr("будет установлен %1").arg(file.version);
    } else {
        switch (file.comparison) {
        case CCheckReport::Comparison::Newer:
            package.text = tr("обновление %1 → %2").arg(file.installedVersion, file.version);
            break;
        case CCheckReport::Comparison::Same:
            package.text = tr("та же версия %1").arg(file.version);
            break;
        case CCheckReport::Comparison::Older:
            package.text = tr("откат %1 → %2").arg(file.installedVersion, file.version);
            break;
        }
    }
    // What else the set does to the node, asked about before the run.
    for (const QString &victim : qAsConst(package.removes))
        package.text += tr("; удалит пакет %1").arg(victim);
    for (const QString &victim : qAsConst(package.takesOver))
        package.text += tr("; заменит файлы пакета %1").arg(victim);
}

// Explains an unmet dependency, preferring the case where the operator could meet it by putting an
// installed package back into the set. Only the bare name is compared: "libfoo:amd64 (>= 2.0)" is
// cut at the space and then at the colon, which leaves "libfoo".
QString CPackageCheck::missingText(const Result &result, const QString &dependency)
{
    // A dependency on the new version of a package that the operator kept installed.
    const QString needed = dependency.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    for (const Package &kept : result.packages) {
        // Looks for a package left out of the set but installed under the same name, with any
        // architecture suffix cut off here too.
        if (kept.inSet || !kept.installed || kept.name.section(QLatin1Char(':'), 0, 0) != needed)
            continue;
        return tr("нужна версия %1 пакета %2, оставлена %3")
            .arg(kept.version, kept.name, kept.installedVersion);
    }
    // No such package was left out, so the dependency is shown whole, with any version condition
    // it carries.
    return tr("нет пакета %1").arg(dependency);
}
