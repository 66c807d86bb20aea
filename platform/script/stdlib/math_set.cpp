/*
 * Registers the math unit's functions with a script adapter: trigonometry, logarithms, angle
 * conversions, powers, rounding, extremes and random numbers. Plain one-argument float functions
 * sit in a table and are wrapped by Unary; the others read their arguments by position and build
 * their own variant. Most float results pass through Checked, so NaN and infinity reach the script
 * as errors. Several zero arguments are tested beforehand, because the infinity they lead to would
 * otherwise be reported as EOverflow rather than EZeroDivide.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "platform/script/stdlib/float_results.h"
#include "platform/script/stdlib/standard_sets.h"

namespace kestrava::script {

namespace {

using Args = std::span<const Variant>;
using stdlib::Checked;
using stdlib::IntegerOf;
using stdlib::IsIntegral;
using stdlib::Reciprocal;
using stdlib::Unary;

constexpr double kPi = std::numbers::pi;

std::mt19937_64& Generator() {
    // Each thread seeds its own generator on first use, so draws need no lock and the sequence
    // continues from one call to the next.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

double Arg(Args a, int i) {
    return a[i].ToDouble();
}

// Max and Min keep integers integral and compare everything else as floats.
Variant Extreme(Args a, bool max) {
    // Both arguments must be integral: Max(3, 7) gives the Integer 7, but Max(3, 2.5) takes the
    // float path and gives 3.0. Comparing as 64-bit integers also keeps values beyond 2^53 exact,
    // which doubles would round.
    if (IsIntegral(a[0]) && IsIntegral(a[1])) {
        const long long x = a[0].ToInt64();
        const long long y = a[1].ToInt64();
        return stdlib::IntegerResult(max ? std::max(x, y) : std::min(x, y));
    }
    const double x = Arg(a, 0);
    const double y = Arg(a, 1);
    return Variant(max ? std::max(x, y) : std::min(x, y));
}

// Base to an integral exponent by repeated squaring; a negative exponent of 0
// divides by zero.
double IntPower(double base, int exponent) {
    if (exponent < 0 && base == 0.0) {
        stdlib::ThrowZeroDivide();
    }
    return Checked(std::pow(base, exponent));
}

double Power(double base, double exponent) {
    // Holds for every base, 0 included, so this test has to come before the one for a zero base.
    if (exponent == 0.0) {
        return 1.0;
    }
    if (base == 0.0 && exponent > 0.0) {
        return 0.0;
    }
    // Whole exponents go through IntPower so that Power(0, -2) raises EZeroDivide; the size limit
    // keeps the cast to int defined. A fractional exponent of a negative base, as in Power(-8,
    // 0.5), goes on to the last line, where pow yields NaN and Checked raises EInvalidOp.
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0) {
        return IntPower(base, static_cast<int>(exponent));
    }
    return Checked(std::pow(base, exponent));
}

// Logarithms of 0 divide by zero; of negative numbers they are invalid.
double Log(double (*f)(double), double x) {
    // The logarithm of 0 is minus infinity, which Checked would turn into EOverflow. Negative
    // input needs no test of its own, as `f` returns NaN for it.
    if (x == 0.0) {
        stdlib::ThrowZeroDivide();
    }
    return Checked(f(x));
}

// RandomRange(From, To): a whole number from the lower bound up to, not
// including, the upper one; From when both are equal.
Variant RandomRange(Args a) {
    const long long from = a[0].ToInt32();
    const long long to = a[1].ToInt32();
    const long long low = std::min(from, to);
    const long long high = std::max(from, to);
    // Equal bounds must leave early, since the distribution below requires its lower limit not to
    // exceed its upper one.
    if (low == high) {
        return Variant(static_cast<int>(from));
    }
    // The distribution includes both limits, hence the minus one. The bounds may come in either
    // order: RandomRange(5, 2) has low 2 and high 5 and picks 2, 3 or 4.
    std::uniform_int_distribution<long long> pick(low, high - 1);
    return Variant(static_cast<int>(pick(Generator())));
}

Variant RandG(Args a) {
    const double mean = Arg(a, 0);
    const double deviation = Arg(a, 1);
    // Drawing from the standard normal and scaling afterwards allows a deviation of 0, which
    // normal_distribution itself does not accept as a parameter; RandG(5, 0) gives 5.
    std::normal_distribution<double> pick(0.0, 1.0);
    return Variant(Checked(mean + deviation * pick(Generator())));
}

struct UnaryEntry {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    stdlib::RealFunction f;
};

// clang-format off
constexpr UnaryEntry kUnary[] = {
    {"ArcCos", [](double x) { return std::acos(x); }},
    {"ArcCosh", [](double x) { return std::acosh(x); }},
    {"ArcCot", [](double x) { return x == 0.0 ? kPi / 2 : std::atan(1.0 / x); }},
    {"ArcCotH", [](double x) { return std::atanh(Reciprocal(x)); }},
    {"ArcCsc", [](double x) { return std::asin(Reciprocal(x)); }},
    {"ArcCscH", [](double x) { return std::asinh(Reciprocal(x)); }},
    {"ArcSec", [](double x) { return std::acos(Reciprocal(x)); }},
    {"ArcSecH", [](double x) { return std::acosh(Reciprocal(x)); }},
    {"ArcSin", [](double x) { return std::asin(x); }},
    {"ArcSinh", [](double x) { return std::asinh(x); }},
    {"ArcTanh", [](double x) { return std::atanh(x); }},
    {"Cosecant", [](double x) { return Reciprocal(std::sin(x)); }},
    {"Csc", [](double x) { return Reciprocal(std::sin(x)); }},
    {"Sec", [](double x) { return Reciprocal(std::cos(x)); }},
    {"Cot", [](double x) { return std::cos(x) * Reciprocal(std::sin(x)); }},
    {"Cotan", [](double x) { return std::cos(x) * Reciprocal(std::sin(x)); }},
    {"Cosh", [](double x) { return std::cosh(x); }},
    {"Sinh", [](double x) { return std::sinh(x); }},
    {"Tanh", [](double x) { return std::tanh(x); }},
    {"CotH", [](double x) { return Reciprocal(std::tanh(x)); }},
    {"CscH", [](double x) { return Reciprocal(std::sinh(x)); }},
    {"SecH", [](double x) { return Reciprocal(std::cosh(x)); }},
    {"CycleToDeg", [](double x) { return x * 360.0; }},
    {"CycleToGrad", [](double x) { return x * 400.0; }},
    {"CycleToRad", [](double x) { return x * 2.0 * kPi; }},
    {"DegToCycle", [](double x) { return x / 360.0; }},
    {"DegToGrad", [](double x) { return x * 400.0 / 360.0; }},
    {"DegToRad", [](double x) { return x * kPi / 180.0; }},
    {"GradToCycle", [](double x) { return x / 400.0; }},
    {"GradToDeg", [](double x) { return x * 360.0 / 400.0; }},
    {"GradToRad", [](double x) { return x * kPi / 200.0; }},
    {"RadToCycle", [](double x) { return x / (2.0 * kPi); }},
    {"RadToDeg", [](double x) { return x * 180.0 / kPi; }},
    {"RadToGrad", [](double x) { return x * 200.0 / kPi; }},
    {"LnXP1", [](double x) {
        // log1p(-1) is minus infinity, so it is caught here to raise EZeroDivide; anything below
        // -1 becomes NaN and fails in Checked.
        if (x == -1.0) stdlib::ThrowZeroDivide();
        return std::log1p(x);
    }},
    {"Log10", [](double x) { return Log([](double v) { return std::log10(v); }, x); }},
    {"Log2", [](double x) { return Log([](double v) { return std::log2(v); }, x); }},
};
// clang-format on

}  // namespace

// The count passed with each name must cover the highest index its callback reads, because the
// callbacks index the span without testing its size.
void RegisterMathFunctions(Adapter& adapter) {
    const QString unit = QString::fromLatin1(kMathUnit);
    for (const UnaryEntry& entry : kUnary) {
        // The wrapper adds the result check that the table's lambdas leave out: ArcSin(2) computes
        // NaN and raises EInvalidOp.
        adapter.AddFunction(unit, entry.name, 1, Unary(entry.f));
    }
    adapter.AddFunction(unit, "Pi", 0, [](Args) { return Variant(kPi); });
    adapter.AddFunction(unit, "Hypot", 2,
                        [](Args a) { return Variant(Checked(std::hypot(Arg(a, 0), Arg(a, 1)))); });
    adapter.AddFunction(unit, "IntPower", 2,
                        [](Args a) { return Variant(IntPower(Arg(a, 0), a[1].ToInt32())); });
    adapter.AddFunction(unit, "Ldexp", 2, [](Args a) {
        return Variant(Checked(std::ldexp(Arg(a, 0), a[1].ToInt32())));
    });
    adapter.AddFunction(unit, "LogN", 2, [](Args a) {
        // The base is evaluated first, so its error wins when both arguments are bad. LogN(2, 8)
        // divides about 2.079 by 0.693 and gives about 3.
        const double base = Log([](double v) { return std::log(v); }, Arg(a, 0));
        const double x = Log([](double v) { return std::log(v); }, Arg(a, 1));
        // A base of 1 has logarithm 0 and would divide by zero.
        if (base == 0.0) {
            stdlib::ThrowZeroDivide();
        }
        return Variant(Checked(x / base));
    });
    adapter.AddFunction(unit, "Power", 2,
                        [](Args a) { return Variant(Power(Arg(a, 0), Arg(a, 1))); });
    // Rounding happens while the value is still a double, and only then is the range tested.
    // Floor(-2.5) gives -3 and Ceil(-2.5) gives -2.
    adapter.AddFunction(unit, "Floor", 1, [](Args a) { return IntegerOf(std::floor(Arg(a, 0))); });
    adapter.AddFunction(unit, "Ceil", 1, [](Args a) { return IntegerOf(std::ceil(Arg(a, 0))); });
    adapter.AddFunction(unit, "Max", 2, [](Args a) { return Extreme(a, true); });
    adapter.AddFunction(unit, "Min", 2, [](Args a) { return Extreme(a, false); });
    adapter.AddFunction(unit, "RandG", 2, RandG);
    adapter.AddFunction(unit, "RandomRange", 2, RandomRange);
}

}  // namespace kestrava::script
