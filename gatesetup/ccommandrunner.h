#ifndef CCOMMANDRUNNER_H
#define CCOMMANDRUNNER_H

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs one external command at a time: started by name without a shell, its standard input
// closed at once (so nothing can wait for an answer), waited for with the event loop running so
// the window stays alive, and reported with an explicit outcome. Nobody else uses QProcess.
class CCommandRunner : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Exited, FailedToStart, Crashed, TimedOut };
    Q_ENUM(Outcome)

    // Conventional statuses for the outcomes that have no exit code of their own.
    static constexpr int NotFoundStatus = 127;
    static constexpr int SignalStatus = 128;
    static constexpr int TimedOutStatus = 124;

    struct Result {
        Outcome outcome = Outcome::FailedToStart;
        int exitCode = 0; // meaningful for Outcome::Exited only
        QByteArray standardOutput;
        QByteArray standardError;

        // 0 only for a command that exited with 0.
        int status() const;
        bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
        // The captured text as UTF-8, up to the first NUL byte.
        QString outputText() const;
        QString errorText() const;
    };

    explicit CCommandRunner(QObject *parent = nullptr);

    // Runs `program` with `arguments` exactly as given, in this process's environment unless
    // `environment` is given. A command still running after `timeoutMs` (when >= 0) is killed
    // and reported as TimedOut; -1 waits however long it takes.
    Result run(const QString &program, const QStringList &arguments, int timeoutMs = -1,
               const QProcessEnvironment &environment = QProcessEnvironment());

    static QString decode(const QByteArray &bytes);
};

#endif // CCOMMANDRUNNER_H
