// File names, case, the date, and two small numeric routines.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "field.hpp"
#include "subguty.hpp"

namespace tambor {

namespace {

// Index where the last path component of s begins (after its last "/").
std::size_t component_start(std::string_view s)
{
    const std::size_t slash = s.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Index of the last "." of the last path component of s, npos when it has
// none: a "." in a directory name ("./m31", "run.2/m31") is no extension.
std::size_t extension_dot(std::string_view s)
{
    const std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos || dot < component_start(s)) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string extend(std::string_view name, std::string_view ext)
{
    const std::string_view base = text::trim(name);
    const std::size_t dot = extension_dot(base);
    std::string r(dot == std::string_view::npos ? base : base.substr(0, dot));
    r += '.';
    r += ext;
    return r;
}

std::string chgrtfn(std::string_view fname, std::string_view oldroot, std::string_view newroot)
{
    constexpr std::size_t result_width = 70;
    constexpr std::size_t ext_width = 5;
    const std::string_view name = text::trim(fname);
    const std::size_t start = component_start(name);
    const std::size_t dot = extension_dot(name);

    // A "." that begins the last component (a hidden file) starts no extension.
    std::string ext = text::fit("fits", ext_width);
    std::string_view stem = name;
    std::size_t under = std::string_view::npos;
    if (dot != std::string_view::npos && dot > start) {
        ext = text::fit(name.substr(dot + 1), ext_width);
        stem = name.substr(0, dot);
        // The root suffix: the last "_" before the ".", in the same component.
        const std::size_t u = stem.rfind('_');
        if (u != std::string_view::npos && u >= start) under = u;
    }

    std::string renamed;
    if (under != std::string_view::npos && text::same(stem.substr(under + 1), oldroot))
        renamed = stem.substr(0, under);
    else
        renamed = stem;
    renamed += '_';
    renamed += newroot;
    return text::fit(extend(renamed, ext), result_width);
}

std::string toupper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string tolower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

std::string getdate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return std::string(buf, 8);
}

void arctan(float x, float y, float& angle, int& ierr)
{
    constexpr float tiny = 1.0E-20f;
    constexpr float deg_per_rad = 57.29578f;
    const bool x0 = std::fabs(x) < tiny;
    const bool y0 = std::fabs(y) < tiny;
    if (x0 && y0) {
        ierr = 1000;
        return;
    }
    if (x0 && y > 0.0f)
        angle = 90.0f;
    else if (x0 && y < 0.0f)
        angle = 270.0f;
    else if (y0 && x > 0.0f)
        angle = 0.0f;
    else if (y0 && x < 0.0f)
        angle = 180.0f;
    else {
        float a = std::atan2(y, x);
        a = a * deg_per_rad;
        if (a < 0.0f) a = a + 360.0f;
        angle = a;
    }
    ierr = 0;
}

void meps(float& eps, double& deps)
{
    // Each sum is stored to its own precision before the comparison; a
    // comparison in wider registers would run on to smaller powers of two.
    float e = 1.0f;
    volatile float test = 1.5f;
    while (test > 1.0f) {
        e = e * 0.5f;
        test = 1.0f + e;
    }
    eps = e;

    double d = 1.0;
    volatile double dtest = 1.5;
    while (dtest > 1.0) {
        d = d * 0.5;
        dtest = 1.0 + d;
    }
    deps = d;
}

}  // namespace tambor
