#ifndef SETTINGSLINES_H
#define SETTINGSLINES_H

#include <QCoreApplication>
#include <QMultiMap>
#include <QString>

// The settings pages keep whole configuration lines in the stores' multi-valued maps. A map
// iterates equal keys newest first, so the stores and the pages add lines last to first to keep
// them in file order, which matters: "up" commands run in the order they stand. These are the
// edits the stores and the pages share.
namespace SettingsLines
{

// The additional lines of a map, one per "APPEND" entry, in map order, joined by line feeds:
// the plain text for an additional-parameters box (one paragraph per entry).
QString appendText(const QMultiMap<QString, QString> &map);

// Replaces every "APPEND" entry with the lines of `plainText` (split at each line feed, empty
// lines kept), in the same order.
void setAppendLines(QMultiMap<QString, QString> &map, const QString &plainText);

// Turns the entries of `key` around. A reader that adds entries as it meets them gets them
// newest first, the reverse of the file; this puts them back in file order.
void reverseEntries(QMultiMap<QString, QString> &map, const QString &key);

// Gives the first entry of `key` in map order the value `value`, or adds the entry.
void setFirst(QMultiMap<QString, QString> &map, const QString &key, const QString &value);

// Removes the first entry of `key` in map order, if there is one.
void removeFirst(QMultiMap<QString, QString> &map, const QString &key);

// A configuration line read by word, as the node's tools read it: words are separated by blanks
// and tabs; the first word is the keyword ("address", "server"), the second the value the page
// shows; with `options` more words may follow ("iburst prefer"), otherwise the line must end
// there. `valid` is false for a line a page cannot show as one value: no such keyword, or more
// words where none may follow; `why` then says so in the operator's words. A line of the keyword
// alone has an empty value. A later word that is a second address or host name makes the line
// invalid too.
struct ValueWord {
    bool valid = false;
    QString value;
    QString why;
};
ValueWord valueWord(const QString &line, const QString &keyword, bool options);

// `line` with its value word replaced by `value`, every other character (the keyword, blanks,
// options) kept; a line of the keyword alone, or an empty one, gets "keyword value".
QString withValueWord(const QString &line, const QString &keyword, const QString &value);

} // namespace SettingsLines

#endif // SETTINGSLINES_H
