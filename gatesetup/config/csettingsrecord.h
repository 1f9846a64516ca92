#ifndef CSETTINGSRECORD_H
#define CSETTINGSRECORD_H

#include <QList>
#include <QString>
#include <QStringList>

class CXmlHandler;
class CXmlNtpHandler;

// What configuration mode did to the settings, for the run log: the settings as the stores read
// them, and at the end every value that changed since, as "bond0 ADDRESS: address 192.168.1.1 →
// address 192.168.1.19". The settings files keep only their last state; this keeps the one
// before.
class CSettingsRecord
{
public:
    // Takes the stores' values as they are now, when the wizard starts.
    CSettingsRecord(CXmlHandler *ether, CXmlNtpHandler *ntp);

    // The values as read, one "<where> <KEY>: <value>" line each, under the files' names; a line
    // end in a value is escaped as CRunLog::oneLine() does.
    QString readText() const;
    // One line per setting whose values differ now from those read; none when nothing changed.
    QStringList changes() const;

private:
    struct Setting {
        QString label;      // "bond0 ADDRESS", "ntp server_ip"
        QStringList values; // in file order; several for APPEND lines
    };
    QList<Setting> snapshot() const;

    CXmlHandler *etherStore;
    CXmlNtpHandler *ntpStore;
    QList<Setting> atStart;
};

#endif // CSETTINGSRECORD_H
