#include "config/settingslines.h"

#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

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

bool isBlank(const QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The words of `line` as [start, end) pairs.
QVector<QPair<int, int>> words(const QString &line)
{
    QVector<QPair<int, int>> found;
    int i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line.at(i)))
            ++i;
        if (i == line.size()) break;
        const int start = i;
        while (i < line.size() && !isBlank(line.at(i)))
            ++i;
        found.append({start, i});
    }
    return found;
}

QString wordAt(const QString &line, const QPair<int, int> &word)
{
    return line.mid(word.first, word.second - word.first);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsLines", text);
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

void SettingsLines::removeFirst(QMultiMap<QString, QString> &map, const QString &key)
{
    const auto it = map.find(key);
    if (it != map.end()) map.erase(it);
}

SettingsLines::ValueWord SettingsLines::valueWord(const QString &line, const QString &keyword,
                                                  bool options)
{
    const QVector<QPair<int, int>> found = words(line);
    ValueWord result;
    if (found.isEmpty() || wordAt(line, found.first()) != keyword) {
        result.why = tr("строка «%1» не начинается со слова %2").arg(line, keyword);
        return result;
    }
    if (!options && found.size() > 2) {
        result.why = tr("в строке «%1» после слова %2 больше одного значения").arg(line, keyword);
        return result;
    }
    // Options are words ("iburst", "minpoll 4", "maxdelay 0.3"); a later word with a dot that is
    // no decimal number is a second address or host name, which no page field can show.
    static const QRegularExpression number(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    for (int i = 2; i < found.size(); ++i) {
        const QString word = wordAt(line, found.at(i));
        if (word.contains(QLatin1Char('.')) && !number.match(word).hasMatch()) {
            result.why = tr("в строке «%1» после слова %2 больше одного адреса").arg(line, keyword);
            return result;
        }
    }
    result.valid = true;
    if (found.size() > 1) result.value = wordAt(line, found.at(1));
    return result;
}

QString SettingsLines::withValueWord(const QString &line, const QString &keyword,
                                     const QString &value)
{
    const QVector<QPair<int, int>> found = words(line);
    if (found.size() > 1)
        return line.left(found.at(1).first) + value + line.mid(found.at(1).second);
    if (found.size() == 1) {
        // The keyword alone: the value after it, blanks that followed it kept after the value.
        const int end = found.first().second;
        return line.left(end) + QLatin1Char(' ') + value + line.mid(end);
    }
    return keyword + QLatin1Char(' ') + value;
}
