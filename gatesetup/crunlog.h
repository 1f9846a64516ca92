#ifndef CRUNLOG_H
#define CRUNLOG_H

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

// The record of every run, of either mode, appended to one plain UTF-8 file that a field
// engineer reads after commissioning: what was changed, installed and answered, and the tools'
// output. Every line starts with the time (ISO 8601 with the zone) and the process id, so the
// runs of a file can be told apart and a line found by time.
//
// No line may start with anything but that stamp, nor look, after it, like another entry: text
// from outside (a caption of the offer, a settings value, a box, a tool's output) is shown in
// the file, never obeyed by a terminal or a reader that splits lines. In every entry, control
// characters (C0 but the tab, DEL, C1 with NEL) and the line and paragraph separators U+2028
// and U+2029 are written as bash writes them in $'...': "\x0d", "\x1b", "\u0085",
// "\u2028". A backslash stays as it is, so the escapes are for the reader's eye, not to be
// decoded back. The line ends of an entry are the log's own; an outside value that is meant to
// stand on one line goes through oneLine() first.
//
// The file lies in a folder of root's that nobody else may write (checked as the hand-over
// folder is), is opened without following a link and appended to with one write(2) per entry.
// Nothing here is ever synced: the log must never slow a keystroke. A log that cannot be
// written never stops the program: the first failure is announced once through failed(), and
// the run goes on.
//
// One log serves the process: main() opens it and installs it, and the classes that record
// events call CRunLog::record(), which does nothing while none is installed (as in most tests).
class CRunLog : public QObject
{
    Q_OBJECT

public:
    // The log of the installed program.
    static QString defaultPath();

    explicit CRunLog(const QString &path, QObject *parent = nullptr);
    ~CRunLog() override;
    CRunLog(const CRunLog &) = delete;
    CRunLog &operator=(const CRunLog &) = delete;

    QString path() const { return logPath; }

    // Creates the folder (0750) and the file (0640) when they are missing, whatever the umask,
    // and opens the file for appending. False, with the reason in *error, when the folder or the
    // file is not root's own, is a link, or cannot be opened; failed() is then emitted.
    bool open(QString *error = nullptr);

    // Appends one entry; every line of a text of several lines gets its own stamp, and its
    // control characters are escaped (see above).
    void write(const QString &text);

    // An outside value for one line of an entry: its line ends escaped too, as "\x0a".
    static QString oneLine(const QString &text);

    // An entry of several lines: HEAD, then each line of BODY (a final line end dropped) on a line
    // of its own, indented by two blanks, so that only an entry's first line starts at its stamp.
    static QString entry(const QString &head, const QString &body);

    // The log that record() writes to; null uninstalls it.
    static void install(CRunLog *log);
    static CRunLog *installed();
    // Appends an entry to the installed log, if there is one.
    static void record(const QString &text);

    // Where the operator is told to find the log, on the last page of each mode: the installed
    // log's file, or the installed program's when none is installed.
    static QString locationText();

    // The words of a command as they could be typed again into a shell: a word of other than
    // letters, digits and "+-./:=@_%," is quoted, as $'...' when it holds a control character.
    static QString commandLine(const QStringList &words);

    // The text a box shows for a log that could not be written.
    static QString failureText(const QString &path, const QString &reason);

    // The bytes of tools' output recorded in this run so far: CCommandLog bounds them per run
    // as well as per command, and the run is the log's.
    qint64 toolOutput() const { return toolOutputBytes; }
    void addToolOutput(qint64 bytes) { toolOutputBytes += bytes; }

signals:
    // The first time the log could not be opened or written; never again in this process.
    void failed(const QString &reason);

private:
    void fail(const QString &reason);

    QString logPath;
    int fd = -1;
    bool failedOnce = false;
    qint64 toolOutputBytes = 0;
};

#endif // CRUNLOG_H
