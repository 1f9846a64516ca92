#ifndef CHECKREPORT_H
#define CHECKREPORT_H

// The report that the package checkers print for the wizard on their standard output: one fact a
// line, its fields separated by tabs; the wizard reads it with CCheckReport. Package files are
// named by their index in the checker's arguments, from 0.
//
//   package <i> <name> <version> <architecture>   what the file is; the name as apt names it
//                                                  (name:arch for a foreign architecture)
//   installed <i> <version> <newer|same|older>    the installed version, and how the file's
//                                                  version compares with it
//   missing <i> <dependency>                      nothing installed or ticked meets it (or only
//                                                  ticked files in a circle with a pre-dependency,
//                                                  of which dpkg can unpack none first)
//   conflict <i> <package>                        conflicts with (or breaks, or is broken by, or
//                                                  obsoletes, or takes away what is needed by)
//                                                  that package
//   breaks <i> <package> <dependency>             would break that installed package's dependency
//   arch <i> <architecture> <node architectures>  not for this node
//   refused-need <i> <j> <dependency>             needs the ticked file j, which is refused
//   removes <i> <package> <essential|optional>    the transaction removes that installed package
//                                                  for i (essential: the node cannot do without
//                                                  it: Essential, Protected or priority required)
//   takes-over <i> <package> <essential|optional> i takes over files of that installed package,
//                                                  which stays
//   file-conflict <i> <package> <path>            i holds a file that package (installed, or
//                                                  another ticked one) owns, and may not take it
//   same-package <i> <j>                          i is another version of the package of the
//                                                  earlier ticked file j
//   unconfigured <i> <package>                    i needs that package, which is only unpacked
//                                                  (or half-installed) on the node
//   corrupt <i> <reason>                          the file fails its own digest or signature check
//   undecided <i> <reason>                        the file could not be checked, in the words
//                                                  of the package library
//   undecided-code <i> <code>                     the file could not be checked, for a reason
//                                                  of the checker's own (the codes below)
//   after <i> <j>                                 install i after the ticked file j, which meets a
//                                                  dependency of i
//   needs <i> <j>...                              a dependency of i that only the ticked files
//                                                  j... meet (nothing installed does)
//   order <i>                                     the transaction unpacks i next: one line for each
//                                                  accepted file, in the package system's order
//   removes-other <package>                       the transaction removes that installed package,
//                                                  for no file in particular
//   transaction-error <reason>                    the package system refuses the accepted files
//                                                  as one transaction, in its own words
//   error <reason>                                nothing could be checked, in the words of
//                                                  the package library
//   error-code <code>                             nothing could be checked, for a reason of the
//                                                  checker's own
//
// The checkers' own reasons travel as codes, so that the wizard words them for the operator.

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace checkreport
{

// The checkers' own reasons.
namespace code
{
constexpr std::string_view UnknownError = "unknown-error";       // the library said nothing
constexpr std::string_view NotInCache = "not-in-cache";          // the file's package is missing
constexpr std::string_view NoName = "no-name";                   // no package name in the file
constexpr std::string_view NotRpm = "not-rpm";                   // the file is no rpm package
constexpr std::string_view NotDeb = "not-deb";                   // the file is no Debian archive
constexpr std::string_view NotDebName = "not-deb-name";          // the name does not end in .deb
constexpr std::string_view Unreadable = "unreadable";            // the package could not be read
constexpr std::string_view SourcePackage = "source-package";     // a source package
constexpr std::string_view NoConfiguration = "no-configuration"; // rpm's configuration unread
constexpr std::string_view NoDatabase = "no-database";           // the rpm database did not open
} // namespace code

// Why something could not be checked: the package library's own words, or, when it gave none,
// a code of the checker's own.
struct Reason {
    std::string text;
    std::string_view code = code::UnknownError;
};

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

// Prints why file i could not be checked.
inline void undecided(size_t i, const Reason &why)
{
    if (why.text.empty())
        line({"undecided-code", std::to_string(i), why.code});
    else
        line({"undecided", std::to_string(i), why.text});
}

// Prints why nothing could be checked.
inline void error(const Reason &why)
{
    if (why.text.empty())
        line({"error-code", why.code});
    else
        line({"error", why.text});
}

// The "installed" word for a version comparison of the file's version with the installed one
// (above 0: the file's is newer).
inline const char *comparison(int cmp)
{
    return cmp > 0 ? "newer" : cmp == 0 ? "same" : "older";
}

// Refusing one file can leave another without what it needs: `findProblems` (true when it
// refused a file) runs again until nothing more is refused. Then the report lines of each refused
// file in `reasons` are printed, each once.
template <class FindProblems>
void refuseUntilSettled(FindProblems findProblems,
                        const std::map<int, std::vector<std::string>> &reasons)
{
    while (findProblems()) {
    }
    for (const auto &refused : reasons) {
        std::set<std::string> printed;
        for (const std::string &reason : refused.second) {
            if (printed.insert(reason).second) std::fputs(reason.c_str(), stdout);
        }
    }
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
