#ifndef CCOMMANDLOG_H
#define CCOMMANDLOG_H

#include "package/cterminaltext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextDecoder>

#include <deque>
#include <memory>

// One external command in the run log: its command line when it starts, what it writes as it
// comes (a line at a time, standard output marked "| " and standard error "! ", as plain text
// without terminal sequences), and how it ended.
//
// A tool that writes without end must neither fill the disk nor the memory: the head of a
// command's output is recorded as it comes up to 1 MiB, and the output of all commands of a run
// up to 4 MiB. Beyond either bound the output is only counted, but its last bytes, up to 64 KiB
// and never more than the run has left, are kept and recorded at the end: the end of a failing
// tool's output is what explains it. A mark between the two says how much was not recorded. The
// tail starts at a line's start where it holds one, else at a character's. The heads of a run
// leave the last 64 KiB of its bound to the tails, so the command that reaches the bound still
// gets its own.
class CCommandLog
{
public:
    // Bytes of output, as the tools wrote them.
    struct Bounds {
        qint64 command; // recorded as it comes, of one command
        qint64 run;     // recorded, heads and tails, of all the commands of a run
        qint64 tail;    // kept of a command's output once it is cut
    };
    static constexpr Bounds DefaultBounds = {1024 * 1024, 4 * 1024 * 1024, 64 * 1024};

    CCommandLog(const QString &program, const QStringList &arguments,
                const Bounds &bounds = DefaultBounds);
    CCommandLog(const CCommandLog &) = delete;
    CCommandLog &operator=(const CCommandLog &) = delete;

    void addOutput(const QByteArray &bytes) { add(output, bytes); }
    void addError(const QByteArray &bytes) { add(error, bytes); }

    // Records the lines still open, the cut mark and the tail if output was cut, and `outcome`
    // ("exit status 1").
    void finish(const QString &outcome);

private:
    struct Channel {
        explicit Channel(const char *mark);
        // Decodes anew: for a tail that starts after bytes that were dropped.
        void restart();
        QString mark;
        std::unique_ptr<QTextDecoder> decoder;
        CTerminalText terminal;
        QString open;                // the line begun but not ended
        qint64 dropped = 0;          // neither recorded as it came nor kept in the tail
        bool droppedLineEnd = false; // the last byte dropped ended a line
    };
    // A run of one channel's bytes in the tail, which keeps the order of the two channels.
    struct Piece {
        Channel *channel;
        QByteArray bytes;
    };

    void add(Channel &channel, const QByteArray &bytes);
    // Records `bytes` of `channel`, each line as it ends.
    void show(Channel &channel, const QByteArray &bytes);
    void keep(Channel &channel, const QByteArray &bytes);
    // Drops the tail's first bytes until it holds `size` at most.
    void trimTail(qint64 size);
    // Drops `size` bytes of `channel` from the start of the tail.
    void dropFromTail(Channel &channel, qint64 size);
    // Drops the part of a line, or of a character, that `channel`'s tail starts with.
    void alignTail(Channel &channel);
    // The complete lines of `channel`, or with `all` its open line too, as one log entry.
    void flush(Channel &channel, bool all);

    Channel output;
    Channel error;
    Bounds bounds;
    qint64 recorded = 0;    // as it came
    bool cut = false;       // once output went to the tail, all the rest goes there too
    std::deque<Piece> tail; // the output after the cut, its last bytes
    qint64 tailSize = 0;
};

#endif // CCOMMANDLOG_H
