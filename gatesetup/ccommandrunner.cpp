/*
 * Runs an external command and blocks the caller in a local event loop until it ends. In run(),
 * signal handlers set three flags: the process ended, it failed to start, or the time limit
 * passed. Once the loop returns, the collected output and those flags become a Result. Its
 * status() folds the outcome into one number, and its text methods go through decode().
 */
#include "ccommandrunner.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

int CCommandRunner::Result::status() const
{
    // The number alone can be ambiguous: a command that itself exits with 124 gives the same
    // status as a timeout. Look at `outcome` where the difference matters.
    switch (outcome) {
    case Outcome::Exited:
        return exitCode;
    case Outcome::FailedToStart:
        return NotFoundStatus;
    case Outcome::Crashed:
        return SignalStatus;
    case Outcome::TimedOut:
        return TimedOutStatus;
    }
    return NotFoundStatus;
}

QString CCommandRunner::Result::outputText() const
{
    return decode(standardOutput);
}

QString CCommandRunner::Result::errorText() const
{
    return decode(standardError);
}

QString CCommandRunner::decode(const QByteArray &bytes)
{
    // The bytes "ab\0cd" decode to "ab"; without a NUL the whole array is decoded.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

CCommandRunner::CCommandRunner(QObject *parent) : QObject(parent) {}

CCommandRunner::Result CCommandRunner::run(const QString &program, const QStringList &arguments,
                                           int timeoutMs, const QProcessEnvironment &environment)
{
    QProcess process;
    // Left unset, the child inherits ours as it is; a set one is copied at every start.
    if (!environment.isEmpty()) process.setProcessEnvironment(environment);
    // Declared after `process`, so it is destroyed first. As the context object of the connections
    // it takes them along, and no handler can run while the process object is being destroyed.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool ended = false;
    bool failedToStart = false;
    bool timedOut = false;

    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, [&] {
        ended = true;
        loop.quit();
    });
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // Other errors must not end the wait: a crash, for one, is followed by the finished
        // signal, which does.
        if (error != QProcess::FailedToStart) return;
        ended = failedToStart = true;
        loop.quit();
    });
    connect(&limit, &QTimer::timeout, &loop, [&] {
        // The finished signal that follows the kill ends the wait.
        timedOut = true;
        process.kill();
    });

    process.start(program, arguments, QIODevice::ReadWrite);
    process.closeWriteChannel();
    if (timeoutMs >= 0) limit.start(timeoutMs);
    // A start that fails at once reports before start() returns; then there is nothing to wait for.
    if (!ended && process.state() != QProcess::NotRunning) loop.exec();
    limit.stop();

    Result result;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // The order of the tests matters: a command killed at the limit also reports CrashExit, so the
    // timeout has to be tested before the crash.
    if (failedToStart || (!ended && process.error() == QProcess::FailedToStart))
        result.outcome = Outcome::FailedToStart;
    else if (timedOut)
        result.outcome = Outcome::TimedOut;
    else if (process.exitStatus() == QProcess::CrashExit)
        result.outcome = Outcome::Crashed;
    else {
        result.outcome = Outcome::Exited;
        result.exitCode = process.exitCode();
    }
    return result;
}
