#ifndef CCOMMANDLOG_H
#define CCOMMANDLOG_H

#include "package/cterminaltext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextDecoder>

#include <memory>

// One external command in the run log: its command line when it starts, what it writes as it
// comes (a line at a time, standard output marked "| " and standard error "! ", as plain text
// without terminal sequences), and how it ended. At most `limit` bytes of output are recorded;
// what comes after is counted, and a mark says where it was cut, so a tool that writes without
// end neither fills the disk nor the memory.
class CCommandLog
{
public:
    static constexpr qint64 DefaultLimit = 1024 * 1024;

    CCommandLog(const QString &program, const QStringList &arguments, qint64 limit = DefaultLimit);
    CCommandLog(const CCommandLog &) = delete;
    CCommandLog &operator=(const CCommandLog &) = delete;

    void addOutput(const QByteArray &bytes) { add(output, bytes); }
    void addError(const QByteArray &bytes) { add(error, bytes); }

    // Records the lines still open, the cut mark if output was cut, and `outcome`
    // ("exit status 1").
    void finish(const QString &outcome);

private:
    struct Channel {
        explicit Channel(const char *mark);
        QString mark;
        std::unique_ptr<QTextDecoder> decoder;
        CTerminalText terminal;
        QString open; // the line begun but not ended
    };

    void add(Channel &channel, const QByteArray &bytes);
    // The complete lines of `channel`, or with `all` its open line too, as one log entry.
    void flush(Channel &channel, bool all);

    Channel output;
    Channel error;
    qint64 limit;
    qint64 recorded = 0;
    qint64 cut = 0;
};

#endif // CCOMMANDLOG_H
