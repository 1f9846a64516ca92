/*
 * Builds the notes shown over uneditable fields, and turns a field whose line cannot be edited
 * read-only.
 */
#include "config/pagenotes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace
{

QString tr(const char *text)
{
    return QCoreApplication::translate("PageNotes", text);
}

} // namespace

QString PageNotes::showWhole(QLineEdit *edit, const QLabel *label, const QString &line,
                             const QString &why)
{
    edit->setValidator(nullptr);
    // Emits textChanged while the field is still editable, so NtpPage connects its slots only
    // after loading.
    edit->setText(line);
    edit->setReadOnly(true);
    // The label as the operator reads it: "&IP-адрес:" is "IP-адрес".
    QString name = label->text().remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    // Both arguments go in at once, so a "%1" inside the quoted line stays literal.
    return tr("%1: %2. Поле доступно только для чтения.").arg(name, why);
}

QString PageNotes::unavailable(const QString &path, const QString &refusal, const QString &missing)
{
    return refusal.isEmpty()
               ? missing
               : tr("Файл %1 не принят: %2. Поля доступны только для чтения.").arg(path, refusal);
}
