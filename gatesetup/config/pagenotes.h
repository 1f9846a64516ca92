#ifndef PAGENOTES_H
#define PAGENOTES_H

#include <QString>

class QLabel;
class QLineEdit;

// The notes that the settings pages show over their fields when a field or the whole page cannot
// be edited, worded alike on every page.
namespace PageNotes
{

// Shows `line` whole in `edit`, read-only and without the field's validator: a line the field
// cannot show as one value stays as it stands, for the operator to mend in the file. Returns the
// note naming the field as its label reads and saying `why`.
QString showWhole(QLineEdit *edit, const QLabel *label, const QString &line, const QString &why);

// The note of a page whose file at `path` gave it nothing to edit: why the file was refused
// when it was (`refusal`), `missing` when it was read but holds no such settings.
QString unavailable(const QString &path, const QString &refusal, const QString &missing);

} // namespace PageNotes

#endif // PAGENOTES_H
