#include "package/cpackagelist.h"

#include "chandoverdir.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

const QString CPackageList::listFileName = QStringLiteral("packages.list");

namespace
{
const QChar separator = QLatin1Char('|');
}

CPackageList::Entry CPackageList::parseLine(const QString &line)
{
    return {line.section(separator, 0, 0), line.section(separator, 1, 1)};
}

bool CPackageList::readOffer(const QString &path, Offer *offer, QString *error)
{
    // A FIFO would hold the start until somebody writes to it, a device such as /dev/zero would
    // be read without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        if (error) *error = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    *offer = Offer();
    QTextStream stream(&file); // the locale's encoding; readLine drops "\n" and "\r\n"
    for (int number = 1; !stream.atEnd(); ++number) {
        const QString line = stream.readLine();
        if (line.contains(QChar::Null))
            offer->refusedLines.append(number);
        else if (!line.trimmed().isEmpty())
            offer->entries.append(parseLine(line));
    }
    return true;
}

QByteArray CPackageList::format(const QVector<Entry> &entries)
{
    QString text;
    for (const Entry &entry : entries)
        text += entry.file + separator + entry.caption + QLatin1Char('\n');
    return QTextCodec::codecForLocale()->fromUnicode(text);
}

QString CPackageList::toText(const QVector<Entry> &entries)
{
    QString text = QString::fromLocal8Bit(format(entries));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

bool CPackageList::writeList(const QVector<Entry> &entries, QString *error)
{
    return CHandoverDir::writeFile(listFileName, format(entries), error);
}
