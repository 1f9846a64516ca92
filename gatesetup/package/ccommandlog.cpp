#include "package/ccommandlog.h"

#include "crunlog.h"

#include <QTextCodec>

#include <algorithm>

namespace
{

// A line longer than this is recorded in pieces rather than held back without end.
constexpr int LongestOpenLine = 64 * 1024;

QTextDecoder *utf8Decoder()
{
    return QTextCodec::codecForMib(106)->makeDecoder();
}

// The second to fourth byte of a character in UTF-8.
bool continuesCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

} // namespace

CCommandLog::Channel::Channel(const char *lineMark)
    : mark(QString::fromLatin1(lineMark)), decoder(utf8Decoder())
{
}

void CCommandLog::Channel::restart()
{
    decoder.reset(utf8Decoder());
    terminal = CTerminalText();
}

CCommandLog::CCommandLog(const QString &program, const QStringList &arguments,
                         const Bounds &commandBounds)
    : output("| "), error("! "), bounds(commandBounds)
{
    CRunLog::record(QStringLiteral("run: ") +
                    CRunLog::commandLine(QStringList{program} + arguments));
}

void CCommandLog::add(Channel &channel, const QByteArray &bytes)
{
    CRunLog *log = CRunLog::installed();
    if (bytes.isEmpty() || !log) return;
    qint64 live = 0;
    if (!cut) {
        const qint64 room =
            std::min(bounds.command - recorded, bounds.run - bounds.tail - log->toolOutput());
        live = std::clamp<qint64>(room, 0, bytes.size());
    }
    if (live > 0) {
        recorded += live;
        log->addToolOutput(live);
        show(channel, live < bytes.size() ? bytes.left(static_cast<int>(live)) : bytes);
    }
    if (live < bytes.size()) {
        cut = true;
        keep(channel, bytes.mid(static_cast<int>(live)));
    }
}

void CCommandLog::show(Channel &channel, const QByteArray &bytes)
{
    channel.open += channel.terminal.filter(channel.decoder->toUnicode(bytes));
    flush(channel, false);
}

void CCommandLog::keep(Channel &channel, const QByteArray &bytes)
{
    if (!tail.empty() && tail.back().channel == &channel)
        tail.back().bytes += bytes;
    else
        tail.push_back({&channel, bytes});
    tailSize += bytes.size();
    // Trimmed once it holds twice what it keeps, so that a tool writing a little at a time does
    // not move the whole tail at every write.
    if (tailSize > 2 * bounds.tail) trimTail(bounds.tail);
}

void CCommandLog::trimTail(qint64 size)
{
    while (tailSize > size) {
        Piece &first = tail.front();
        const int count = static_cast<int>(std::min<qint64>(tailSize - size, first.bytes.size()));
        first.channel->dropped += count;
        first.channel->droppedLineEnd = first.bytes.at(count - 1) == '\n';
        tailSize -= count;
        if (count == first.bytes.size())
            tail.pop_front();
        else
            first.bytes.remove(0, count);
    }
}

void CCommandLog::dropFromTail(Channel &channel, qint64 size)
{
    for (auto piece = tail.begin(); size > 0 && piece != tail.end();) {
        if (piece->channel != &channel) {
            ++piece;
            continue;
        }
        const int count = static_cast<int>(std::min<qint64>(size, piece->bytes.size()));
        piece->bytes.remove(0, count);
        channel.dropped += count;
        tailSize -= count;
        size -= count;
        piece = piece->bytes.isEmpty() ? tail.erase(piece) : piece + 1;
    }
}

void CCommandLog::alignTail(Channel &channel)
{
    // A tail that follows what was recorded, or a line end dropped, starts where it should.
    if (channel.dropped == 0 || channel.droppedLineEnd) return;
    QByteArray bytes;
    for (const Piece &piece : tail) {
        if (piece.channel == &channel) bytes += piece.bytes;
    }
    // After the first line end, unless nothing would be left; a tool redrawing its line ends it
    // with a carriage return alone.
    int lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0) lineEnd = bytes.indexOf('\r');
    qint64 skipped = 0;
    if (lineEnd >= 0 && lineEnd + 1 < bytes.size()) {
        skipped = lineEnd + 1;
    } else {
        while (skipped < std::min(3, bytes.size()) && continuesCharacter(bytes.at(skipped)))
            ++skipped;
    }
    dropFromTail(channel, skipped);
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
    CRunLog *log = CRunLog::installed();
    if (cut && log) {
        trimTail(std::clamp<qint64>(bounds.run - log->toolOutput(), 0, bounds.tail));
        alignTail(output);
        alignTail(error);
        const qint64 dropped = output.dropped + error.dropped;
        // Nothing dropped: the tail goes on where the output was, as if it had come then.
        if (dropped > 0) {
            flush(output, true);
            flush(error, true);
            for (Channel *channel : {&output, &error}) {
                if (channel->dropped > 0) channel->restart();
            }
            QString mark = QStringLiteral("[output cut after %1 bytes; %2 more bytes not recorded")
                               .arg(recorded)
                               .arg(dropped);
            if (tailSize > 0) mark += QStringLiteral("; the last %1 bytes follow").arg(tailSize);
            CRunLog::record(mark + QLatin1Char(']'));
        }
        log->addToolOutput(tailSize);
        for (const Piece &piece : tail)
            show(*piece.channel, piece.bytes);
        tail.clear();
        tailSize = 0;
    }
    flush(output, true);
    flush(error, true);
    CRunLog::record(outcome);
}
