// <regex> for the tests. GCC warns falsely inside <regex>'s own code when
// it is built with the sanitizers (-Wmaybe-uninitialized on a moved
// std::function); the warning is silenced for the header alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
