#include "crunlog.h"

#include "catomicfile.h"
#include "cprivatefolder.h"
#include "systemerror.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

CRunLog *&current()
{
    static CRunLog *log = nullptr;
    return log;
}

// "2026-12-15T11:03:42.123+03:00": local time with its offset, so that logs of nodes in
// different zones, or from before and after a change of the zone, compare right.
QString stamp()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setOffsetFromUtc(now.offsetFromUtc());
    return now.toString(Qt::ISODateWithMs);
}

// What a terminal or a reader of lines would act on: C0 and C1 controls, DEL, and the line and
// paragraph separators.
bool isControl(const QChar qc)
{
    const char16_t c = qc.unicode();
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// C as bash writes it in $'...': "\x1b" below U+0080, "\u2028" above, where "\x85" would be
// the byte and not the character.
QString escape(const QChar c)
{
    return c.unicode() < 0x80
               ? QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'))
               : QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
}

} // namespace

QString CRunLog::defaultPath()
{
    return QStringLiteral("/var/log/orvida/gatesetup.log");
}

CRunLog::CRunLog(const QString &path, QObject *parent) : QObject(parent), logPath(path) {}

CRunLog::~CRunLog()
{
    if (current() == this) current() = nullptr;
    if (fd >= 0) ::close(fd);
}

bool CRunLog::open(QString *error)
{
    QString why;
    const QByteArray file = QFile::encodeName(logPath);
    if (!CPrivateFolder::ensure(QFile::encodeName(QFileInfo(logPath).path()), 0750, &why)) {
        fail(why);
        return SystemError::fail(error, why);
    }
    // O_EXCL first, so that only a file made here gets our mode; a file that exists keeps the
    // mode its owner gave it, once it passes the checks below.
    bool created = true;
    fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0640);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    // The box names the file already: the reason does not repeat it.
    struct stat st;
    if (fd < 0 || (created && ::fchmod(fd, 0640) != 0) || ::fstat(fd, &st) != 0)
        why = SystemError::text();
    else if (CPrivateFolder::check(st, false, QString(), &why))
        return true;
    if (fd >= 0) ::close(fd);
    fd = -1;
    fail(why);
    return SystemError::fail(error, why);
}

void CRunLog::write(const QString &text)
{
    if (fd < 0) return;
    const QByteArray prefix =
        (stamp() + QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid())).toUtf8();
    QByteArray entry;
    const QStringList lines = text.split(QLatin1Char('\n'));
    entry.reserve(text.size() + lines.size() * (prefix.size() + 1));
    for (const QString &line : lines)
        entry += prefix + oneLine(line).toUtf8() + '\n';

    // One write for the whole entry, so that it lands whole next to another process's entries.
    if (!CAtomicFile::writeAll(fd, entry)) fail(SystemError::text());
}

QString CRunLog::oneLine(const QString &text)
{
    const auto escaped = [](const QChar c) { return c != QLatin1Char('\t') && isControl(c); };
    // Most lines hold nothing to escape: they are taken as they are, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), escaped)) return text;
    QString line;
    line.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (escaped(c))
            line += escape(c);
        else
            line += c;
    }
    return line;
}

QString CRunLog::entry(const QString &head, const QString &body)
{
    QString text = head;
    if (body.isEmpty()) return text;
    QStringList lines = body.split(QLatin1Char('\n'));
    if (lines.constLast().isEmpty()) lines.removeLast();
    for (const QString &line : qAsConst(lines)) {
        text += QLatin1Char('\n');
        // Blank lines stay blank, without trailing blanks.
        if (!line.isEmpty()) text += QLatin1String("  ") + line;
    }
    return text;
}

void CRunLog::install(CRunLog *log)
{
    current() = log;
}

CRunLog *CRunLog::installed()
{
    return current();
}

void CRunLog::record(const QString &text)
{
    if (CRunLog *log = current()) log->write(text);
}

QString CRunLog::locationText()
{
    const CRunLog *log = current();
    // The path on a line of its own: a line break inside it would hide where it ends.
    return tr("Журнал работы программы:\n%1").arg(log ? log->path() : defaultPath());
}

QString CRunLog::commandLine(const QStringList &words)
{
    static const QString plain = QStringLiteral("+-./:=@_%,");
    const auto isPlain = [](const QChar c) { return c.isLetterOrNumber() || plain.contains(c); };
    QStringList quoted;
    for (const QString &word : words) {
        if (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), isPlain)) {
            quoted += word;
        } else if (std::none_of(word.cbegin(), word.cend(), isControl)) {
            quoted += QLatin1Char('\'') +
                      QString(word).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                      QLatin1Char('\'');
        } else {
            // ANSI-C quoting, so that the control characters are seen and the word can still
            // be typed.
            QString ansi = QStringLiteral("$'");
            for (const QChar c : word) {
                if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
                    ansi += QLatin1Char('\\') + c;
                else if (isControl(c))
                    ansi += escape(c);
                else
                    ansi += c;
            }
            quoted += ansi + QLatin1Char('\'');
        }
    }
    return quoted.join(QLatin1Char(' '));
}

QString CRunLog::failureText(const QString &path, const QString &reason)
{
    return tr("Не удалось записать журнал %1: %2").arg(path, reason);
}

void CRunLog::fail(const QString &reason)
{
    if (failedOnce) return;
    failedOnce = true;
    emit failed(reason);
}
