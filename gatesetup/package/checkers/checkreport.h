#ifndef CHECKREPORT_H
#define CHECKREPORT_H

// The report that the package checkers print for the wizard on their standard output: one fact a
// line, its fields separated by tabs; the wizard reads it with CCheckReport. Package files are
// named by their index in the checker's arguments, from 0.
//
//   package <i> <name> <version> <architecture>   what the file is
//   installed <i> <version> <newer|same|older>    the installed version, and how the file's
//                                                  version compares with it
//   missing <i> <dependency>                      nothing installed or ticked meets it
//   conflict <i> <package>                        conflicts with (or breaks, or is broken by, or
//                                                  obsoletes) that package
//   breaks <i> <package> <dependency>             would break that installed package's dependency
//   arch <i> <architecture> <node architectures>  not for this node
//   refused-need <i> <j> <dependency>             needs the ticked file j, which is refused
//   undecided <i> <reason>                        the file could not be checked
//   after <i> <j>                                 install i after the ticked file j, which meets a
//                                                  dependency of i
//   needs <i> <j>...                              a dependency of i that only the ticked files
//                                                  j... meet (nothing installed does)
//   error <reason>                                nothing could be checked

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace checkreport
{

// A field as text on one line: control characters (a tab or a line end from a package's fields)
// become blanks.
inline std::string field(std::string_view text)
{
    std::string clean(text);
    for (char &c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    return clean;
}

inline void line(std::initializer_list<std::string_view> fields)
{
    std::string text;
    for (const std::string_view f : fields) {
        if (!text.empty()) text += '\t';
        text += field(f);
    }
    text += '\n';
    std::fputs(text.c_str(), stdout);
}

} // namespace checkreport

#endif // CHECKREPORT_H
