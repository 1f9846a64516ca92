#include "config/settingslines.h"

#include <QStringList>

#include <algorithm>

namespace
{

QString appendKey()
{
    return QStringLiteral("APPEND");
}

// Replaces the entries of `key` with `values`, which then run in the order given: each insert
// goes ahead of the entries of its key, so the last value goes in first.
void setEntries(QMultiMap<QString, QString> &map, const QString &key, const QStringList &values)
{
    map.remove(key);
    for (auto it = values.crbegin(); it != values.crend(); ++it)
        map.insert(key, *it);
}

} // namespace

QString SettingsLines::appendText(const QMultiMap<QString, QString> &map)
{
    return map.values(appendKey()).join(QLatin1Char('\n'));
}

void SettingsLines::setAppendLines(QMultiMap<QString, QString> &map, const QString &plainText)
{
    setEntries(map, appendKey(), plainText.split(QLatin1Char('\n')));
}

void SettingsLines::reverseEntries(QMultiMap<QString, QString> &map, const QString &key)
{
    QStringList values = map.values(key);
    std::reverse(values.begin(), values.end());
    setEntries(map, key, values);
}

void SettingsLines::setFirst(QMultiMap<QString, QString> &map, const QString &key,
                             const QString &value)
{
    const auto it = map.find(key);
    if (it != map.end())
        it.value() = value;
    else
        map.insert(key, value);
}
