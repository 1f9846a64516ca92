#ifndef IPV4_H
#define IPV4_H

#include <QString>
#include <QtGlobal>

// IPv4 addresses as plain 32-bit integers, and the text of the address fields read as such. The
// network check does all its arithmetic through these, never on the text.
namespace Ipv4
{

// What the text of an address field holds.
enum class Form {
    Empty,   // nothing but blanks
    Partial, // the start of an address, still being typed ("10.1", "10.0.0.")
    Whole,   // a dotted address of four parts, each 0 to 255 without leading zeros
    Invalid, // text that cannot grow into an address
};

struct Text {
    Form form = Form::Empty;
    quint32 address = 0; // when whole
};

// Reads an address field's text, blanks around it ignored.
Text read(const QString &text);

// "192.168.1.10"
QString toString(quint32 address);

// The number of leading one bits of `mask`, or -1 when its ones are not contiguous.
int prefixLength(quint32 mask);

// A subnet as an address and a mask of contiguous ones give it.
struct Subnet {
    quint32 network = 0;
    int prefixLength = 0;

    static Subnet of(quint32 address, int prefixLength);

    quint32 mask() const;
    quint32 broadcast() const;
    // Whether the subnet sets aside a network and a broadcast address: /31 and /32 do not.
    bool hasNetworkAndBroadcast() const;
    bool contains(quint32 address) const;
    bool overlaps(const Subnet &other) const;
    // "192.168.1.0/24"
    QString toString() const;

    bool operator==(const Subnet &other) const;
};

// Addresses set aside that no interface or server may use: "this network" (0.0.0.0/8) and the
// reserved block 240.0.0.0/4, the limited broadcast address excepted.
bool isReserved(quint32 address);
bool isLoopback(quint32 address);
bool isMulticast(quint32 address);
// The limited broadcast address 255.255.255.255.
bool isLimitedBroadcast(quint32 address);
// The link-local block 169.254.0.0/16, which hosts take for themselves and nobody assigns.
bool isLinkLocal(quint32 address);
// A prefix length as the node's interface tools take it in place of a mask ("24"): 0 to 32,
// decimal, without leading zeros; -1 for any other text.
int readPrefixLength(const QString &text);
// `text` as the system's resolver reads a numeric host ("127.1", "0x7f.0.0.1", "017.0.0.1" are
// all addresses to it), when it reads it as one.
bool readAsResolver(const QString &text, quint32 *address);

} // namespace Ipv4

#endif // IPV4_H
