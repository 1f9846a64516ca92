/*
 * Reads and edits the caller's map in place, relying on QMultiMap keeping entries with equal keys
 * adjacent.
 */
#include "settingslines.h"

#include <QStringList>

namespace
{

QString appendKey()
{
    return QStringLiteral("APPEND");
}

} // namespace

QString SettingsLines::appendText(const QMultiMap<QString, QString> &map)
{
    QStringList lines;
    for (auto it = map.constFind(appendKey()); it != map.cend() && it.key() == appendKey(); ++it)
        lines += it.value();
    return lines.join(QLatin1Char('\n'));
}

void SettingsLines::setAppendLines(QMultiMap<QString, QString> &map, const QString &plainText)
{
    map.remove(appendKey());
    // Empty text splits into one empty string, so it leaves one empty entry, not none.
    const QStringList lines = plainText.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        map.insert(appendKey(), line);
}

void SettingsLines::setFirst(QMultiMap<QString, QString> &map, const QString &key,
                             const QString &value)
{
    // Lands on the newest entry of the key; older entries under the same key keep their values.
    const auto it = map.find(key);
    if (it != map.end())
        it.value() = value;
    else
        map.insert(key, value);
}
