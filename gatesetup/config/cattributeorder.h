#ifndef CATTRIBUTEORDER_H
#define CATTRIBUTEORDER_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class QXmlStreamReader;

// The order in which a settings file gives the attributes of its elements. The DOM keeps an
// element's attributes in a hash and writes them in the hash's order, which changes from run to
// run; what it writes is put back into the file's order here, so that a file only changes where
// the operator changed it. Among elements of one name with the same attributes, the first
// written takes the order of the first in the file, the second that of the second, and so on
// (any beyond take the last one's): the stores keep their elements in the file's order.
class CAttributeOrder
{
public:
    // Notes the order of the start element `reader` stands on, if it has two attributes or more.
    void note(const QXmlStreamReader &reader);

    // `text`, as the DOM wrote it, with the attributes of every start tag whose element was
    // noted in the noted order. The rest of the text stays as it is, byte for byte.
    QString apply(const QString &text) const;

private:
    // By the element's name and its attributes' names, the orders in the file's order.
    QHash<QString, QVector<QStringList>> m_orders;
};

#endif // CATTRIBUTEORDER_H
