#include "config/csettingsrecord.h"

#include "config/cxmlhandler.h"
#include "config/cxmlntphandler.h"
#include "crunlog.h"

#include <QMultiMap>

namespace
{

// "bond0" from "iface bond0 inet static"; the interface's place in the file otherwise.
QString interfaceName(const QMultiMap<QString, QString> &map, int index)
{
    const QString name = map.value(QStringLiteral("NAME")).section(QLatin1Char(' '), 1, 1);
    return name.isEmpty() ? QStringLiteral("IFACE %1").arg(index + 1) : name;
}

// A value list as one text for the log: a single value as it is, several as "[a | b]", none as
// "—". A value is whatever the file held, line ends too: each stays on its line.
QString shown(const QStringList &values)
{
    if (values.isEmpty()) return QStringLiteral("—");
    QStringList lines;
    for (const QString &value : values)
        lines += CRunLog::oneLine(value);
    if (lines.size() == 1) return lines.first();
    return QLatin1Char('[') + lines.join(QStringLiteral(" | ")) + QLatin1Char(']');
}

} // namespace

CSettingsRecord::CSettingsRecord(CXmlHandler *ether, CXmlNtpHandler *ntp)
    : etherStore(ether), ntpStore(ntp), atStart(snapshot())
{
}

QList<CSettingsRecord::Setting> CSettingsRecord::snapshot() const
{
    QList<Setting> settings;
    // Entries in map order, which is the file's order for equal keys too.
    const auto add = [&settings](const QString &where, const QMultiMap<QString, QString> &map) {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString label = where + QLatin1Char(' ') + it.key();
            if (settings.isEmpty() || settings.last().label != label) settings.append({label, {}});
            settings.last().values += it.value();
        }
    };
    const QList<QMultiMap<QString, QString> *> &interfaces = *etherStore->getList();
    for (int i = 0; i < interfaces.size(); ++i)
        add(interfaceName(*interfaces.at(i), i), *interfaces.at(i));
    add(QStringLiteral("ntp"), *static_cast<QMultiMap<QString, QString> *>(ntpStore->getMap()));
    return settings;
}

QString CSettingsRecord::readText() const
{
    QString head = QStringLiteral("settings read from %1 and %2:")
                       .arg(etherStore->filePath(), ntpStore->filePath());
    if (atStart.isEmpty()) head += QStringLiteral(" none");
    QStringList lines;
    for (const Setting &setting : atStart) {
        for (const QString &value : setting.values)
            lines << QStringLiteral("%1: %2").arg(CRunLog::oneLine(setting.label),
                                                  CRunLog::oneLine(value));
    }
    return CRunLog::entry(head, lines.join(QLatin1Char('\n')));
}

QStringList CSettingsRecord::changes() const
{
    const QList<Setting> now = snapshot();
    QStringList lines;
    const auto valuesIn = [](const QList<Setting> &settings, const QString &label) {
        for (const Setting &setting : settings) {
            if (setting.label == label) return setting.values;
        }
        return QStringList();
    };
    // Settings of the start first, in their order, then any that are new.
    for (const Setting &before : atStart) {
        const QStringList after = valuesIn(now, before.label);
        if (after != before.values)
            lines += QStringLiteral("%1: %2 → %3")
                         .arg(CRunLog::oneLine(before.label), shown(before.values), shown(after));
    }
    for (const Setting &after : now) {
        if (valuesIn(atStart, after.label).isEmpty() && !after.values.isEmpty())
            lines += QStringLiteral("%1: %2 → %3")
                         .arg(CRunLog::oneLine(after.label), shown({}), shown(after.values));
    }
    return lines;
}
