/*
 * Reads and writes origin files of "name=value" lines. ValueOf finds the first line for each name,
 * ParseNumber turns its text into a double, and EcefOriginProblem decides whether the three values
 * make a usable origin. ParseEcefFile fills a local record and copies it out only when all three
 * values pass, so a failure leaves the caller's origin unchanged. ReadEcefFile and WriteEcefFile
 * wrap this with file access, and failures thrown as std::exception become messages that name the
 * file.
 */
#include "video/EcefFile.h"

#include "engine/NumText.h"
#include "engine/Streams.h"

#include <cmath>
#include <optional>

namespace {

// An origin file holds three short lines; anything much longer is no origin file.
constexpr int64_t MaxFileBytes = 64 * 1024;

// Case folding covers only ASCII A–Z, so any other byte, including a non-Latin letter, must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A trailing CR is stripped along with spaces and tabs, so a value on a CR LF line carries no
// '\r'; a leading CR is not stripped.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value of the first line "name=value", without regard to the name's case.
std::optional<std::string_view> ValueOf(std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
        const std::size_t eol = bytes.find('\n');
        const std::string_view line = bytes.substr(0, eol);
        // The last line needs no newline: with no '\n' left, the rest becomes the line and the
        // loop ends after it. A line without '=' is passed over.
        bytes = eol == std::string_view::npos ? std::string_view() : bytes.substr(eol + 1);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && SameName(Trimmed(line.substr(0, eq)), name))
            return Trimmed(line.substr(eq + 1));
    }
    return std::nullopt;
}

// Commas become dots first, so "6378137,5" and "6378137.5" read the same.
bool ParseNumber(std::string_view text, double &out) {
    std::string s(text);
    for (char &c : s)
        if (c == ',')
            c = '.';
    return TryStrToFloat(s, out);
}

} // namespace

std::string EcefFileText(const TEcefXYZ &origin) {
    return "X=" + FloatToStr(origin.X) + "\r\nY=" + FloatToStr(origin.Y) + "\r\nZ=" + FloatToStr(origin.Z) +
           "\r\n";
}

QString EcefOriginProblem(const TEcefXYZ &origin) {
    if (!std::isfinite(origin.X) || !std::isfinite(origin.Y) || !std::isfinite(origin.Z))
        return QStringLiteral("Координаты начала должны быть конечными числами.");
    // The comparison is exact, and -0.0 compares equal to 0, so it also counts as lying on the
    // axis; a tiny nonzero X or Y passes.
    if (origin.X == 0 && origin.Y == 0)
        return QStringLiteral("Начало не может лежать на оси Земли (X = 0 и Y = 0).");
    return {};
}

bool ParseEcefFile(std::string_view bytes, TEcefXYZ &origin, QString &why) {
    TEcefXYZ read;
    double *const values[] = {&read.X, &read.Y, &read.Z};
    const char *const names[] = {"X", "Y", "Z"};
    // Names are checked in X, Y, Z order, and only the first missing or unreadable one is
    // reported.
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::string_view> text = ValueOf(bytes, names[i]);
        if (!text) {
            why = QStringLiteral("В файле нет значения %1.").arg(QLatin1String(names[i]));
            return false;
        }
        if (!ParseNumber(*text, *values[i])) {
            why = QStringLiteral("Неверный формат числа %1.").arg(QLatin1String(names[i]));
            return false;
        }
    }
    // On success this also leaves why empty, since EcefOriginProblem returns an empty string for a
    // usable origin.
    why = EcefOriginProblem(read);
    if (!why.isEmpty())
        return false;
    origin = read;
    return true;
}

bool ReadEcefFile(const QString &fileName, TEcefXYZ &origin, QString &why) {
    std::string bytes;
    try {
        TFileStream in(fileName.toStdString());
        // The size is checked before the buffer is allocated, so an oversized file is refused
        // without reading it.
        if (in.Size() > MaxFileBytes) {
            why = QStringLiteral("Файл «%1» слишком велик для файла начала координат.").arg(fileName);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(in.Size()));
        in.ReadBuffer(bytes.data(), in.Size());
    } catch (const std::exception &e) {
        why = QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(fileName, QString::fromUtf8(e.what()));
        return false;
    }
    QString problem;
    if (!ParseEcefFile(bytes, origin, problem)) {
        why = QStringLiteral("Файл «%1»: %2").arg(fileName, problem);
        return false;
    }
    return true;
}

bool WriteEcefFile(const QString &fileName, const TEcefXYZ &origin, QString &why) {
    const std::string text = EcefFileText(origin);
    try {
        SaveBytesToFile(fileName.toStdString(), text.data(), text.size());
    } catch (const std::exception &e) {
        why = QStringLiteral("Не удалось записать файл «%1»: %2").arg(fileName, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
