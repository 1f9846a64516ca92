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
#include <set>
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

// One line of the report, its line end included.
inline std::string text(std::initializer_list<std::string_view> fields)
{
    std::string joined;
    for (const std::string_view f : fields) {
        if (!joined.empty()) joined += '\t';
        joined += field(f);
    }
    return joined + '\n';
}

// Prints one line of the report.
inline void line(std::initializer_list<std::string_view> fields)
{
    std::fputs(text(fields).c_str(), stdout);
}

// Prints "needs i j...": a dependency of file i that only the ticked files j... meet.
inline void needs(int i, const std::set<int> &meeting)
{
    std::string text = "needs\t" + std::to_string(i);
    for (const int j : meeting)
        text += '\t' + std::to_string(j);
    std::fputs((text + '\n').c_str(), stdout);
}

} // namespace checkreport

#endif // CHECKREPORT_H
