// Kept as part of the library's collection, called by no program (only tests): chgrtfn, toupper, tolower, arctan, meps.
// File names, case, the date, and two small numeric routines.
#pragma once

#include <string>
#include <string_view>

namespace tambor {

// The name with the extension put in place of the one after the last "." of
// its last path component, or appended after a "." when it has none.
std::string extend(std::string_view name, std::string_view ext);
// Replaces the root suffix ("_" root before the extension) of a file name;
// the result is at most 70 characters.
std::string chgrtfn(std::string_view fname, std::string_view oldroot, std::string_view newroot);
std::string toupper(std::string_view s);
std::string tolower(std::string_view s);

// Today's local date as YYYYMMDD.
std::string getdate();

// Direction of (x, y) in degrees, 0 to 360 from +x towards +y; ierr 1000 when
// both are below 1.0E-20 (the angle is then left unchanged).
void arctan(float x, float y, float& angle, int& ierr);
// Unit roundoff of 32-bit and 64-bit reals, found by halving.
void meps(float& eps, double& deps);

}  // namespace tambor
