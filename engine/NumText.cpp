/*
 * Formats numbers as text and parses text as numbers with the locale-independent std::to_chars and
 * std::from_chars. On top of them come the system's presentation rules: trimmed zeros and an
 * exponent switch for FloatToStr, an unsigned zero and left padding for FormatFixed, and blank
 * trimming plus whole-string checks for the parsers.
 */
#include "engine/NumText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

std::string_view TrimBlanks(std::string_view s) {
    // Only spaces and tabs count as blanks; other whitespace stays and makes parsing fail.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string FloatToStr(double v) {
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    if (v == 0)
        return "0";
    // 15 significant digits, in scientific form, to find the decimal exponent after rounding.
    char buf[64];
    // Precision 14 in scientific form gives 15 significant digits, rounded once here: 0.1+0.2
    // prints as 3.00000000000000e-01 and ends as "0.3".
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string s(buf, r.ptr);
    const auto ePos = s.find('e');
    int exp10 = 0;
    const char *e = s.c_str() + ePos + 1;
    // from_chars takes no leading '+', so it is skipped: "e+02" reads 2 and "e-07" reads -7.
    std::from_chars(*e == '+' ? e + 1 : e, s.c_str() + s.size(), exp10);
    std::string digits;
    bool negative = false;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (s[i] == '-')
            negative = true;
        else if (s[i] >= '0' && s[i] <= '9')
            digits += s[i];
    }
    // Example: 123.456 leaves digits "123456" with exp10 2.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    // Exponents from -5 to 14 give fixed form: 123.456 splits after 3 integer digits into
    // "123.456" and 1e-5 becomes "0.00001", while 1e15 becomes "1E15".
    if (exp10 < 15 && exp10 >= -5) {
        if (exp10 < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        } else {
            const std::size_t intDigits = static_cast<std::size_t>(exp10) + 1;
            // Too few digits are padded with zeros, e.g. 1e14 gives 15 integer digits,
            // "100000000000000".
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exp10);
    }
    return out;
}

namespace {

std::string FormatFixedText(double v, int decimals) {
    if (!std::isfinite(v))
        return FloatToStr(v);
    if (decimals < 0)
        decimals = 0;
    if (decimals > 30)
        decimals = 30;
    // 512 bytes hold the longest fixed double, over 300 integer digits, plus 30 decimals.
    char buf[512];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return FloatToStr(v);
    std::string s(buf, r.ptr);
    // "-0.00" reads badly in tables; a value that rounds to zero is shown unsigned.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

} // namespace

std::string FormatFixed(double v, int decimals, int width) {
    std::string s = FormatFixedText(v, decimals);
    // Width only pads; longer text is kept whole.
    if (width > 0 && s.size() < std::size_t(width))
        s.insert(0, std::size_t(width) - s.size(), ' ');
    return s;
}

std::string FloatToStrRoundTrip(double v) {
    char buf[64];
    // With no format or precision, to_chars gives the shortest text that reads back exactly, e.g.
    // 0.1 gives "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string SingleToStrRoundTrip(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

bool TryStrToFloat(std::string_view s, double &out) {
    s = TrimBlanks(s);
    if (s.empty())
        return false;
    // One leading '+' is removed here because from_chars rejects it; a second '+' is refused.
    if (s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole trimmed text must be consumed, so "1.5x" fails; out is left unchanged on failure.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

double StrToFloatDef(std::string_view s, double def) {
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

bool TryStrToInt(std::string_view s, int32_t &out) {
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    int32_t v = 0;
    // Values outside int32 make from_chars report out of range, so this fails instead of wrapping.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t Round(double v) { return FloatToInt<int64_t>(std::nearbyint(v)); }
int32_t Round32(double v) { return FloatToInt<int32_t>(std::nearbyint(v)); }
int64_t Trunc(double v) { return FloatToInt<int64_t>(v); }
int32_t Trunc32(double v) { return FloatToInt<int32_t>(v); }
