#ifndef ADDRESSPATTERNS_H
#define ADDRESSPATTERNS_H

// Whole-text patterns for the address fields. QRegularExpressionValidator admits every prefix
// of a match while the operator types, so one pattern serves for typing and for the result.

// A dotted IPv4 address, each part 0 to 255 without leading zeros.
#define ORVIDA_IPV4_OCTET "(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])"
#define ORVIDA_IPV4 "(?:" ORVIDA_IPV4_OCTET "\\.){3}" ORVIDA_IPV4_OCTET
inline constexpr char ipv4AddressRegExp[] = ORVIDA_IPV4;

// An IPv4 address or a host name (letters, digits and inner hyphens, labels of up to 63
// characters joined by dots), with blanks around it allowed: the page trims them.
#define ORVIDA_HOST_LABEL "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
inline constexpr char ipv4OrHostNameRegExp[] =
    "\\s*(?:" ORVIDA_IPV4 "|" ORVIDA_HOST_LABEL "(?:\\." ORVIDA_HOST_LABEL ")*)\\s*";

#undef ORVIDA_HOST_LABEL
#undef ORVIDA_IPV4
#undef ORVIDA_IPV4_OCTET

#endif // ADDRESSPATTERNS_H
