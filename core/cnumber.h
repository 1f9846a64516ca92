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
// is none; beyond long, LONG_MIN or LONG_MAX. `end`, when given, gets the first character after
// the number (`txt` when there is none).
long cToLong(const char *txt, int base = 10, const char **end = nullptr);
// cToLong() clamped to INT_MIN or INT_MAX, never cut to its low bits: for a count or a decimal
// value, where the cut would make a large number small or negative.
int cToInt(const char *txt, int base = 10, const char **end = nullptr);
// cToLong() cut to its low 32 bits: for a bit pattern written in base 16 or 8 (a mask, a set of
// flags), where ffffffff means -1 and 80000000 INT_MIN.
int cToInt32Bits(const char *txt, int base);
// strtod(): a number beyond the largest double is clamped to it (to -DBL_MAX below the
// lowest), one below the smallest gives a zero as in C; "inf" and "nan" read as themselves.
double cToReal(const char *txt);

// The whole value in `base` (10 by default), as the C locale's "%ld" or "%lo" writes it.
std::string longText(long val, int base = 10);

} // namespace ORVIDA

#endif
