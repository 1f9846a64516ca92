#ifndef RUNLOGTESTUTIL_H
#define RUNLOGTESTUTIL_H

// Helpers of the tests that read the run log: its entries without their stamps, the stamps
// checked on the way, and a log installed for one test.

#include "crunlog.h"
#include "pagetestutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace runlogtest
{

// The entries' lines of a log file, without their stamps; none, and a warning, when a line's
// stamp is not "<ISO 8601 time with zone, within minutes of now> [<this process's id>] ".
inline QStringList bodies(const QString &path)
{
    QStringList result;
    const QByteArray bytes = pagetest::readFile(path);
    // With its size: text after a zero byte is read too.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    const QRegularExpression stamp(QStringLiteral("^(\\S+) \\[(\\d+)\\] (.*)$"));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = stamp.match(line);
        if (!match.hasMatch()) {
            qWarning() << "line without a stamp:" << line;
            return {};
        }
        const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        // "Z" or an offset such as "+03:00": either way the zone is there.
        if (!time.isValid() || time.timeSpec() == Qt::LocalTime ||
            qAbs(time.secsTo(QDateTime::currentDateTime())) > 600 ||
            match.captured(2).toLongLong() != QCoreApplication::applicationPid()) {
            qWarning() << "bad stamp:" << line;
            return {};
        }
        result += match.captured(3);
    }
    return result;
}

// A run log at `path`, or without one in a scratch folder of its own, installed (not opened)
// while the object lives.
class InstalledLog
{
public:
    explicit InstalledLog(const QString &path = QString())
        : log(path.isEmpty() ? scratch.file(QStringLiteral("log/gatesetup.log")) : path)
    {
        CRunLog::install(&log);
    }
    ~InstalledLog() { CRunLog::install(nullptr); }
    InstalledLog(const InstalledLog &) = delete;
    InstalledLog &operator=(const InstalledLog &) = delete;

    // The entries written so far, as bodies() reads them.
    QStringList bodies() const { return runlogtest::bodies(log.path()); }

    pagetest::ScratchDir scratch; // before the log, which it holds
    CRunLog log;
};

} // namespace runlogtest

#endif // RUNLOGTESTUTIL_H
