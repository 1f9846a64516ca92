#include "package/ccommandrunner.h"

#include "package/ccommandlog.h"
#include "systemerror.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

int CCommandRunner::Result::status() const
{
    switch (outcome) {
    case Outcome::Exited:
        return exitCode;
    case Outcome::NotFound:
        return NotFoundStatus;
    case Outcome::FailedToStart:
        return CannotRunStatus;
    case Outcome::Crashed:
        return SignalStatus;
    case Outcome::TimedOut:
        return TimedOutStatus;
    }
    return NotFoundStatus;
}

namespace
{

QString decode(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// How a command ended, for the run log: "exit status 1", "not found (status 127)", ...
QString outcomeText(const CCommandRunner::Result &result)
{
    switch (result.outcome) {
    case CCommandRunner::Outcome::Exited:
        return QStringLiteral("exit status %1").arg(result.exitCode);
    case CCommandRunner::Outcome::NotFound:
        return QStringLiteral("not found (status %1)").arg(CCommandRunner::NotFoundStatus);
    case CCommandRunner::Outcome::FailedToStart:
        return QStringLiteral("could not be run: %1 (status %2)")
            .arg(result.startError)
            .arg(CCommandRunner::CannotRunStatus);
    case CCommandRunner::Outcome::Crashed:
        return QStringLiteral("ended by a signal (status %1)").arg(CCommandRunner::SignalStatus);
    case CCommandRunner::Outcome::TimedOut:
        return QStringLiteral("killed after its time limit (status %1)")
            .arg(CCommandRunner::TimedOutStatus);
    }
    return QString();
}

// A kept tail may begin inside a character: its stray continuation bytes are not text.
QByteArray fromCharacterStart(const QByteArray &tail, qint64 dropped)
{
    int start = 0;
    while (dropped > 0 && start < qMin(tail.size(), 3) &&
           (static_cast<unsigned char>(tail.at(start)) & 0xc0) == 0x80)
        ++start;
    return start == 0 ? tail : tail.mid(start);
}

// A process whose child gets `statusFd` as its descriptor 3, the status channel.
class StatusProcess : public QProcess
{
public:
    int statusFd = -1;

protected:
    void setupChildProcess() override
    {
        // In the child, between fork and exec: only calls that are safe there.
        if (statusFd < 0) return;
        if (statusFd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(statusFd, 3); // the copy is not closed on exec
    }
};

// The read end of a status channel: whole lines as they arrive.
class StatusPipe
{
public:
    StatusPipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        readFd = fds[0];
        writeFd = fds[1];
        ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
    }
    StatusPipe(const StatusPipe &) = delete;
    StatusPipe &operator=(const StatusPipe &) = delete;
    ~StatusPipe()
    {
        closeWriteEnd();
        if (readFd >= 0) ::close(readFd);
    }

    bool isOpen() const { return readFd >= 0; }
    // Once the child has its copy: the channel then ends when the child's copies close.
    void closeWriteEnd()
    {
        if (writeFd >= 0) ::close(writeFd);
        writeFd = -1;
    }
    // Reads what is there; the whole lines among it.
    QStringList lines()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, int(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        QStringList whole;
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            whole << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
        }
        // A line without end is kept, up to a bound: a status line is short.
        if (pending.size() > 64 * 1024) pending.clear();
        return whole;
    }

    int readFd = -1;
    int writeFd = -1;

private:
    QByteArray pending;
};

} // namespace

QString CCommandRunner::Result::outputText() const
{
    return decode(fromCharacterStart(standardOutput, outputDropped));
}

QString CCommandRunner::Result::errorText() const
{
    return decode(fromCharacterStart(standardError, errorDropped));
}

CCommandRunner::CCommandRunner(QObject *parent) : QObject(parent) {}

namespace
{

QStringList &passedOn()
{
    static QStringList names;
    return names;
}

bool isPassedOn(const QString &name)
{
    for (const QString &pattern : qAsConst(passedOn())) {
        if (pattern.endsWith(QLatin1Char('*')) ? name.startsWith(pattern.chopped(1))
                                               : name == pattern)
            return true;
    }
    return false;
}

} // namespace

void CCommandRunner::setPassedOn(const QStringList &names)
{
    passedOn() = names;
}

QString CCommandRunner::searchPath()
{
    if (isPassedOn(QStringLiteral("PATH"))) return QString::fromLocal8Bit(qgetenv("PATH"));
    return QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
}

QProcessEnvironment CCommandRunner::cleanEnvironment()
{
    QProcessEnvironment clean;
    clean.insert(QStringLiteral("PATH"), searchPath());
    const passwd *user = ::getpwuid(::geteuid());
    clean.insert(QStringLiteral("HOME"), user && user->pw_dir && *user->pw_dir
                                             ? QFile::decodeName(user->pw_dir)
                                             : QStringLiteral("/"));
    const QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
    const QStringList names = caller.keys();
    for (const QString &name : names) {
        if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
            name.startsWith(QLatin1String("LC_")) || isPassedOn(name))
            clean.insert(name, caller.value(name));
    }
    return clean;
}

QString CCommandRunner::locate(const QString &program, QString *whyNot)
{
    if (program.contains(QLatin1Char('/'))) return QFileInfo::exists(program) ? program : QString();
    const QStringList dirs = searchPath().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString found = QStandardPaths::findExecutable(program, dirs);
    if (!found.isEmpty()) return found;
    // As a shell does: a file of that name on the path that may not be run is there, and
    // refused; only when there is none at all is the program missing.
    for (const QString &dir : dirs) {
        const QByteArray candidate = QFile::encodeName(dir + QLatin1Char('/') + program);
        struct stat st;
        if (::stat(candidate.constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            ::access(candidate.constData(), X_OK) != 0) {
            *whyNot = SystemError::text();
            return QString();
        }
    }
    return QString();
}

void CCommandRunner::keepTail(QByteArray &kept, qint64 &dropped, const QByteArray &chunk) const
{
    if (chunk.size() >= outputLimit) {
        dropped += kept.size() + chunk.size() - outputLimit;
        kept = chunk.right(outputLimit);
        return;
    }
    const int over = kept.size() + chunk.size() - outputLimit;
    if (over > 0) {
        kept.remove(0, over);
        dropped += over;
    }
    kept += chunk;
}

CCommandRunner::Result CCommandRunner::run(const QString &program, const QStringList &arguments,
                                           int timeoutMs, const QProcessEnvironment &additions)
{
    Result result;
    // Every command of the run stands in the run log with its whole output, as far as the
    // log's own limit allows.
    CCommandLog log(program, arguments);
    const QString executable = locate(program, &result.startError);
    if (executable.isEmpty()) {
        result.outcome = result.startError.isEmpty() ? Outcome::NotFound : Outcome::FailedToStart;
        log.finish(outcomeText(result));
        return result;
    }

    StatusProcess process;
    std::unique_ptr<StatusPipe> status;
    std::unique_ptr<QSocketNotifier> statusNotifier;
    if (statusChannel) {
        status = std::make_unique<StatusPipe>();
        if (status->isOpen()) {
            process.statusFd = status->writeFd;
            statusNotifier =
                std::make_unique<QSocketNotifier>(status->readFd, QSocketNotifier::Read);
            connect(statusNotifier.get(), &QSocketNotifier::activated, this, [this, &status] {
                for (const QString &line : status->lines())
                    emit statusLine(line);
            });
        }
    }
    QProcessEnvironment environment = cleanEnvironment();
    environment.insert(additions);
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool ended = false;
    bool failedToStart = false;
    bool timedOut = false;
    // One decoder per channel: a character split between two reads is decoded whole.
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    const std::unique_ptr<QTextDecoder> outputDecoder(utf8->makeDecoder());
    const std::unique_ptr<QTextDecoder> errorDecoder(utf8->makeDecoder());

    connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        keepTail(result.standardOutput, result.outputDropped, chunk);
        log.addOutput(chunk);
        emit outputArrived(outputDecoder->toUnicode(chunk));
    });
    connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        const QByteArray chunk = process.readAllStandardError();
        keepTail(result.standardError, result.errorDropped, chunk);
        log.addError(chunk);
        emit outputArrived(errorDecoder->toUnicode(chunk));
    });
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, [&] {
        ended = true;
        loop.quit();
    });
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        ended = failedToStart = true;
        loop.quit();
    });
    connect(&limit, &QTimer::timeout, &loop, [&] {
        // The finished signal that follows the kill ends the wait.
        timedOut = true;
        process.kill();
    });

    process.start(executable, arguments, QIODevice::ReadWrite);
    process.closeWriteChannel();
    if (status) status->closeWriteEnd();
    if (timeoutMs >= 0) limit.start(timeoutMs);
    // A start that fails at once reports before start() returns; then there is nothing to wait for.
    if (!ended && process.state() != QProcess::NotRunning) loop.exec();
    limit.stop();
    // The program's exit (the operator left) ends this loop too, and every later one at once: a
    // command still running then is killed, and is told as one killed, never as a success.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }

    if (status && status->isOpen()) {
        statusNotifier.reset();
        for (const QString &line : status->lines())
            emit statusLine(line);
    }
    const QByteArray lastOutput = process.readAllStandardOutput();
    const QByteArray lastError = process.readAllStandardError();
    keepTail(result.standardOutput, result.outputDropped, lastOutput);
    keepTail(result.standardError, result.errorDropped, lastError);
    log.addOutput(lastOutput);
    log.addError(lastError);
    if (failedToStart || (!ended && process.error() == QProcess::FailedToStart)) {
        // The program is there (it was found above), so the system refused to run it.
        result.outcome = Outcome::FailedToStart;
        // Qt names the exec call that failed ("execve: Argument list too long"); the reason
        // alone reads as the one given for a program that may not be run.
        result.startError = process.errorString();
        const int colon = result.startError.indexOf(QLatin1String(": "));
        if (result.startError.startsWith(QLatin1String("exec")) && colon > 0)
            result.startError.remove(0, colon + 2);
    } else if (timedOut) {
        result.outcome = Outcome::TimedOut;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Crashed;
    } else {
        result.outcome = Outcome::Exited;
        result.exitCode = process.exitCode();
    }
    log.finish(outcomeText(result));
    return result;
}
