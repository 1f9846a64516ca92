#include "package/cpackagelist.h"

#include "cboundedfile.h"
#include "chandoverdir.h"
#include "systemerror.h"

#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>


using SystemError::fail;

const QString CPackageList::listFileName = QStringLiteral("packages.list");

namespace
{
const QChar separator = QLatin1Char('|');
}

QString CPackageList::Entry::fileName() const
{
    return QFileInfo(file).fileName();
}

QString CPackageList::Entry::shownCaption() const
{
    return caption.isEmpty() ? fileName() : caption;
}

CPackageList::Entry CPackageList::parseLine(const QString &line)
{
    return {line.section(separator, 0, 0), line.section(separator, 1, 1)};
}

bool CPackageList::readOffer(const QString &path, Offer *offer, QString *error)
{
    QByteArray bytes;
    if (!readBounded(path, &bytes, error)) return false;
    *offer = Offer();
    QTextStream stream(bytes); // the locale's encoding; readLine drops "\n" and "\r\n"
    // Only the locale's: the package list is written in it, and a file taken for UTF-16 by its
    // first bytes could hold paths that the list, and the tool's command line, cannot.
    stream.setAutoDetectUnicode(false);
    for (int number = 1; !stream.atEnd(); ++number) {
        QString line = stream.readLine();
        // readLine keeps all but one carriage return before a line feed, and one at the end of
        // the file; a caption followed by further fields may end in one too. Written to the
        // package list, where the caption ends the line, they would be taken for its end, and
        // the caption read back would not be the one shown.
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.contains(QChar::Null)) {
            offer->refusedLines.append(number);
        } else if (!line.trimmed().isEmpty()) {
            Entry entry = parseLine(line);
            while (entry.caption.endsWith(QLatin1Char('\r')))
                entry.caption.chop(1);
            offer->entries.append(entry);
        }
    }
    return true;
}

bool CPackageList::readBounded(const QString &path, QByteArray *bytes, QString *error)
{
    qint64 size = 0;
    QString reason;
    switch (CBoundedFile::read(path, maxOfferSize, bytes, &size, &reason)) {
    case CBoundedFile::Result::Read:
        break;
    case CBoundedFile::Result::CannotOpen:
        return fail(error, reason);
    case CBoundedFile::Result::NotRegular:
        return fail(error, tr("это не обычный файл"));
    case CBoundedFile::Result::TooLarge:
        return fail(error, tr("файл больше %1 МиБ").arg(maxOfferSize / (1024 * 1024)));
    }
    int number = 1;
    for (int start = 0; start < bytes->size(); ++number) {
        int end = bytes->indexOf('\n', start);
        if (end < 0) end = bytes->size();
        const int length = end - start - (end > start && bytes->at(end - 1) == '\r' ? 1 : 0);
        if (length > maxLineLength)
            return fail(error,
                        tr("строка %1 длиннее %2 КиБ").arg(number).arg(maxLineLength / 1024));
        start = end + 1;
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
