#ifndef ORVIDA_TESTS_CORE_TESTUTIL_H
#define ORVIDA_TESTS_CORE_TESTUTIL_H

#include <functional>
#include <string>

#include <trecdef/trecdef.h>

// "category: message" of the TError that the call throws, or "" when it throws none.
inline std::string errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (ORVIDA::TError &err) {
        return err.cat + ": " + err.mess;
    }
    return "";
}

#endif
