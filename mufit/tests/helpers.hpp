// Shared pieces of the fitting tests: captured console output, a
// deterministic noise source, independent double-precision models, and a
// scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mufit2.hpp"

namespace mufit_test {

// Runs f with standard output captured and returns what it printed.
inline std::string captured(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

inline int count_lines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (const auto& l : lines_of(text))
        n += l == line ? 1 : 0;
    return n;
}

// Gaussian deviates from a fixed seed, the same on every platform (the
// standard library's normal distribution is not).
struct Noise {
    std::mt19937 gen;
    explicit Noise(std::uint32_t seed) : gen(seed) {}
    double uniform() { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; }
    double gauss()
    {
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    }
};

// The de Vaucouleurs bulge plus exponential disk (the fitted model) in double precision, from the
// physical definitions (not from the code under test).
inline constexpr double dev_mag = 2.5 * 3.3307128;  // magnitude change per unit of (R/Re)^(1/4) - 1
inline constexpr double exp_mag = 1.0857;

inline double bulge_mag(double r, double logre, double mue)
{
    return mue + dev_mag * (std::pow(r / std::pow(10.0, logre), 0.25) - 1.0);
}
// The disk as a straight line in magnitudes, with the rounded slope constant.
inline double disk_mag(double r, double h, double mu0) { return mu0 + exp_mag * r / h; }
// The exponential disk itself: intensity exp(-R/h) times the central one.
inline double exp_disk_mag(double r, double h, double mu0) { return mu0 + 2.5 * std::log10(std::exp(1.0)) * r / h; }
inline double add_mags(double m1, double m2)
{
    return -2.5 * std::log10(std::pow(10.0, -m1 / 2.5) + std::pow(10.0, -m2 / 2.5));
}
inline double bulge_disk_mag(double r, const std::vector<double>& p)
{
    return add_mags(bulge_mag(r, p[0], p[1]), exp_disk_mag(r, p[2], p[3]));
}

// Solves the small dense system m x = v by Gaussian elimination with partial
// pivoting, in long double.
inline std::vector<double> solve(std::vector<std::vector<long double>> m, std::vector<long double> v)
{
    const std::size_t n = v.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(m[i][k]) > std::fabs(m[p][k]))
                p = i;
        std::swap(m[k], m[p]);
        std::swap(v[k], v[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const long double f = m[i][k] / m[k][k];
            for (std::size_t j = k; j < n; ++j)
                m[i][j] -= f * m[k][j];
            v[i] -= f * v[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t i = n; i-- > 0;) {
        long double s = v[i];
        for (std::size_t j = i + 1; j < n; ++j)
            s -= m[i][j] * x[j];
        x[i] = static_cast<double>(s / m[i][i]);
    }
    return x;
}

// A plain damped Gauss-Newton minimiser of sum ((y - f(x, p)) / sigma)^2 in
// double precision with forward-difference Jacobians, run to full convergence.
inline std::vector<double> reference_fit(const std::function<double(double, const std::vector<double>&)>& f,
                                         const std::vector<double>& x, const std::vector<double>& y,
                                         std::vector<double> p)
{
    const std::size_t n = x.size();
    const std::size_t np = p.size();
    auto cost = [&](const std::vector<double>& q) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = y[i] - f(x[i], q);
            s += d * d;
        }
        return s;
    };
    double mu = 1e-3;
    double c = cost(p);
    for (int it = 0; it < 500; ++it) {
        std::vector<std::vector<long double>> jtj(np, std::vector<long double>(np, 0));
        std::vector<long double> jtr(np, 0);
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> g(np);
            const double fi = f(x[i], p);
            for (std::size_t j = 0; j < np; ++j) {
                std::vector<double> q = p;
                const double hstep = 1e-7 * std::max(1.0, std::fabs(p[j]));
                q[j] += hstep;
                g[j] = (f(x[i], q) - fi) / hstep;
            }
            for (std::size_t j = 0; j < np; ++j) {
                jtr[j] += g[j] * (y[i] - fi);
                for (std::size_t k = 0; k < np; ++k)
                    jtj[j][k] += g[j] * g[k];
            }
        }
        bool improved = false;
        for (int tries = 0; tries < 40 && !improved; ++tries) {
            auto m = jtj;
            for (std::size_t j = 0; j < np; ++j)
                m[j][j] *= 1.0 + mu;
            const auto step = solve(m, jtr);
            std::vector<double> q = p;
            for (std::size_t j = 0; j < np; ++j)
                q[j] += step[j];
            const double cq = cost(q);
            if (cq <= c) {
                const double gain = c - cq;
                p = q;
                c = cq;
                mu = std::max(mu / 10, 1e-12);
                improved = true;
                if (gain <= 1e-15 * std::max(c, 1e-300))
                    return p;
            } else {
                mu *= 10;
            }
        }
        if (!improved)
            return p;
    }
    return p;
}

// Standard errors of the parameters p of a least-squares fit of f to the
// points x: the square roots of the diagonal of s2 (J^T J)^-1.
inline std::vector<double> standard_errors(const std::function<double(double, const std::vector<double>&)>& f,
                                           const std::vector<double>& x, const std::vector<double>& p, double s2)
{
    const std::size_t np = p.size();
    std::vector<std::vector<long double>> jtj(np, std::vector<long double>(np, 0));
    for (double xi : x) {
        std::vector<double> g(np);
        for (std::size_t j = 0; j < np; ++j) {
            std::vector<double> q1 = p, q2 = p;
            const double hstep = 1e-6 * std::max(1.0, std::fabs(p[j]));
            q1[j] += hstep;
            q2[j] -= hstep;
            g[j] = (f(xi, q1) - f(xi, q2)) / (2 * hstep);
        }
        for (std::size_t j = 0; j < np; ++j)
            for (std::size_t k = 0; k < np; ++k)
                jtj[j][k] += g[j] * g[k];
    }
    std::vector<double> se(np);
    for (std::size_t j = 0; j < np; ++j) {
        std::vector<long double> e(np, 0);
        e[j] = 1;
        se[j] = std::sqrt(s2 * solve(jtj, e)[j]);
    }
    return se;
}

// A fresh empty folder for one test under the system's temporary folder,
// removed with everything in it when the object goes.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string& name)
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string id = std::string(info->test_suite_name()) + "." + info->name() + "." + name + "." +
                         std::to_string(::getpid());
        for (char& ch : id)
            if (ch == '/')
                ch = '_';
        path = std::filesystem::temp_directory_path() / "mufit_tests" / id;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline std::vector<std::string> file_lines(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

}  // namespace mufit_test
