#ifndef ORVIDA_CNUMBER_H
#define ORVIDA_CNUMBER_H

#include <string>

namespace ORVIDA
{

// Numbers read from text as the C library reads them in the C locale, whatever locale the
// process has set: "." is the decimal point, only the C locale's blanks are skipped. The C locale
// is handed to each call rather than set, so no other thread's conversions change meanwhile.
//
// std::from_chars would read fewer texts than the C library does (no leading blanks, no "+", no
// "0x" before a base-16 number, no hexadecimal reals, no "infinity"), and so change the value of
// texts that definitions hold today.

// strtol(): the number at the start of `txt` in `base` (16 takes an optional "0x"), 0 when there
// is none. A number beyond int is clamped to INT_MIN or INT_MAX, never cut to its low bits.
// `end`, when given, gets the first character after the number (`txt` when there is none).
int cToInt(const char *txt, int base = 10, const char **end = nullptr);
// strtod(): a number beyond the largest double is clamped to it (to -DBL_MAX below the
// lowest), one below the smallest gives a zero as in C; "inf" and "nan" read as themselves.
double cToReal(const char *txt);

// The whole value in `base` (10 by default), as the C locale's "%ld" or "%lo" writes it.
std::string longText(long val, int base = 10);

} // namespace ORVIDA

#endif
