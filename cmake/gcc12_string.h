// Included ahead of every source file by GCC 12 (cmake/compiler_flags.cmake).
//
// GCC 12's libstdc++ trips its own -Wrestrict inside std::string when a short
// literal is assigned or put in front of a string, at -O2 and -O3 (GCC bug
// 105329): "accessing 9223372036854775810 or more bytes ... may overlap".
// The warning is off for the string header's own code only: a real overlap
// in this program's own code is still reported.
#pragma once
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
