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
    enum class Outcome { Exited, NotFound, FailedToStart, Crashed, TimedOut };
    Q_ENUM(Outcome)

    // Conventional statuses for the outcomes that have no exit code of their own, as a shell
    // gives them.
    static constexpr int TimedOutStatus = 124;
    static constexpr int CannotRunStatus = 126;
    static constexpr int NotFoundStatus = 127;
    static constexpr int SignalStatus = 128;

    // How much of each channel a result keeps by default: the end of what the command wrote.
    static constexpr int DefaultOutputLimit = 64 * 1024;

    struct Result {
        Outcome outcome = Outcome::NotFound;
        int exitCode = 0;   // meaningful for Outcome::Exited only
        QString startError; // why the program could not be run (FailedToStart), from the system
        // The last bytes of each channel, at most the runner's output limit; the counts say how
        // many bytes before them were dropped.
        QByteArray standardOutput;
        QByteArray standardError;
        qint64 outputDropped = 0;
        qint64 errorDropped = 0;

        // 0 only for a command that exited with 0.
        int status() const;
        bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
        // The captured text as UTF-8, up to the first NUL byte.
        QString outputText() const;
        QString errorText() const;
    };

    explicit CCommandRunner(QObject *parent = nullptr);

    // How many bytes of each channel a result keeps (the end): a command that writes without end
    // costs no more memory than this.
    void setOutputLimit(int bytes) { outputLimit = bytes; }
    // Gives the next commands a status channel: file descriptor 3, a pipe whose lines arrive as
    // statusLine() (apt's APT::Status-Fd). Off by default: a command gets no descriptor but the
    // three standard ones.
    void setStatusChannel(bool enabled) { statusChannel = enabled; }

    // Where programs are looked up, and the PATH every command gets.
    static QString searchPath();
    // The environment every command gets, whatever this program was started with: the fixed
    // PATH, the HOME of its user (root) from the user database, and the caller's locale
    // variables (LANG, LANGUAGE, LC_*), so that the tools answer in the operator's language;
    // nothing else of the caller's (no APT_CONFIG, LD_*, RPM_*, TMPDIR, ...). What the tools
    // read from the node's own configuration stays as the node set it.
    static QProcessEnvironment cleanEnvironment();
    // For tests: the caller's variables that commands get as they are besides the clean ones, by
    // name or, ending in "*", by prefix; PATH among them is then also where programs are looked
    // up. None by default; the program itself never passes any on.
    static void setPassedOn(const QStringList &names);

    // Runs `program` with `arguments` exactly as given, in the clean environment with
    // `additions` over it. A program without "/" is looked up on the search path; NotFound
    // means that no such program exists, FailedToStart that one exists but the system refused to
    // run it. A command still running after `timeoutMs` (when >= 0) is killed and reported as
    // TimedOut; -1 waits however long it takes.
    Result run(const QString &program, const QStringList &arguments, int timeoutMs = -1,
               const QProcessEnvironment &additions = QProcessEnvironment());

signals:
    // What the running command writes to its standard output and error, as it arrives, both
    // channels together, decoded as UTF-8.
    void outputArrived(const QString &text);
    // One whole line that the running command wrote to its status channel, without its end.
    void statusLine(const QString &line);

private:
    static QString locate(const QString &program, QString *whyNot);
    void keepTail(QByteArray &kept, qint64 &dropped, const QByteArray &chunk) const;

    int outputLimit = DefaultOutputLimit;
    bool statusChannel = false;
};

#endif // CCOMMANDRUNNER_H
