#ifndef SETTINGSLINES_H
#define SETTINGSLINES_H

#include <QMultiMap>
#include <QString>

// The settings pages keep whole configuration lines in the stores' multi-valued maps, in which
// entries with equal keys run newest first. These are the edits the pages share.
namespace SettingsLines
{

// The additional lines of a map, one per "APPEND" entry, in map order, joined by line feeds:
// the plain text for an additional-parameters box (one paragraph per entry).
QString appendText(const QMultiMap<QString, QString> &map);

// Replaces every "APPEND" entry with the lines of `plainText` (split at each line feed, empty
// lines kept), added first to last, so that the last line comes first in map order.
void setAppendLines(QMultiMap<QString, QString> &map, const QString &plainText);

// Gives the first entry of `key` in map order the value `value`, or adds the entry.
void setFirst(QMultiMap<QString, QString> &map, const QString &key, const QString &value);

} // namespace SettingsLines

#endif // SETTINGSLINES_H
