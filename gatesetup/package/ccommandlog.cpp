#include "package/ccommandlog.h"

#include "crunlog.h"

#include <QTextCodec>

namespace
{

// A line longer than this is recorded in pieces rather than held back without end.
constexpr int LongestOpenLine = 64 * 1024;

} // namespace

CCommandLog::Channel::Channel(const char *lineMark)
    : mark(QString::fromLatin1(lineMark)), decoder(QTextCodec::codecForMib(106)->makeDecoder())
{
}

CCommandLog::CCommandLog(const QString &program, const QStringList &arguments, qint64 byteLimit)
    : output("| "), error("! "), limit(byteLimit)
{
    CRunLog::record(QStringLiteral("run: ") + CRunLog::commandLine(QStringList{program} + arguments));
}

void CCommandLog::add(Channel &channel, const QByteArray &bytes)
{
    if (bytes.isEmpty() || !CRunLog::installed()) return;
    const qint64 room = limit - recorded;
    if (room <= 0) {
        cut += bytes.size();
        return;
    }
    const QByteArray kept = bytes.size() > room ? bytes.left(static_cast<int>(room)) : bytes;
    cut += bytes.size() - kept.size();
    recorded += kept.size();
    channel.open += channel.terminal.filter(channel.decoder->toUnicode(kept));
    flush(channel, false);
}

void CCommandLog::flush(Channel &channel, bool all)
{
    // Up to the last line end; with `all`, or for an endless line, everything.
    int end = channel.open.lastIndexOf(QLatin1Char('\n'));
    if (all || channel.open.size() > LongestOpenLine) end = channel.open.size();
    if (end < 0 || channel.open.isEmpty()) return;
    const QStringList lines = channel.open.left(end).split(QLatin1Char('\n'));
    channel.open.remove(0, qMin(end + 1, channel.open.size()));
    CRunLog::record(channel.mark + lines.join(QLatin1Char('\n') + channel.mark));
}

void CCommandLog::finish(const QString &outcome)
{
    flush(output, true);
    flush(error, true);
    QString text = outcome;
    if (cut > 0)
        text = QStringLiteral("[output cut after %1 bytes; %2 more bytes not recorded]\n")
                   .arg(limit)
                   .arg(cut) +
               text;
    CRunLog::record(text);
}
