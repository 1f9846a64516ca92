#ifndef CNETWORKCHECK_H
#define CNETWORKCHECK_H

#include <QCoreApplication>
#include <QString>
#include <QVector>

// Looks at the addresses the settings pages hold as a network: each interface's address, mask
// and gateway, the interfaces against each other, and the time server against them. It only
// tells: each finding names the interface, the field and the reason in the operator's words, and
// where to correct it. Nothing here stops a write or changes a value. IPv4 only.
class CNetworkCheck
{
    Q_DECLARE_TR_FUNCTIONS(CNetworkCheck)

public:
    // While the operator types, an address not yet whole is not a finding; at the finish it is,
    // and so is an empty address or mask beside the other.
    enum class Stage { Typing, Finish };

    enum class Field { Address, Netmask, Gateway, TimeServer };

    // The texts of one interface's fields. An interface the settings file does not hold (its
    // page is read-only, nothing typed is written) is not looked at.
    struct Interface {
        QString name; // "bond0"
        QString address;
        QString netmask;
        QString gateway;
        bool inUse = true;
    };

    struct Settings {
        QVector<Interface> interfaces; // in the order of their pages
        QString timeServer;
        bool timeServerInUse = true;
    };

    // A field where a finding is corrected. `interface` indexes Settings::interfaces; it is -1
    // for the time server.
    struct Place {
        int interface;
        Field field;
        bool operator==(const Place &other) const
        {
            return interface == other.interface && field == other.field;
        }
    };

    // The time server's field.
    static constexpr Place timeServerPlace{-1, Field::TimeServer};

    struct Finding {
        QString text;
        // One field, or several when two fields disagree (both interfaces' addresses).
        QVector<Place> places;
    };

    // The findings in page order: each interface's own, then those across interfaces, then the
    // time server's.
    static QVector<Finding> check(const Settings &settings, Stage stage);
};

#endif // CNETWORKCHECK_H
