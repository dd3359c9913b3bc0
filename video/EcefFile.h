#pragma once
// ".ECEF" files: a street's origin on the Earth as three text lines "X=<metres>", "Y=..." and "Z=...", each
// ending in CR LF. Numbers are written in the general form (shortest text of up to 15 significant digits)
// with "." whatever the locale; a reader also takes ",". Names are looked up without regard to case, the
// first line of each name counts, and other lines are ignored.
//
// An origin is usable when its three coordinates are finite and it does not lie on the Earth's axis
// (X = Y = 0): no east or north is defined there, and a street reads the all-zero origin as its default.
#include <QString>

#include <string>
#include <string_view>

struct TEcefXYZ {
    double X = 0, Y = 0, Z = 0;
};

// The file's bytes for the origin.
std::string EcefFileText(const TEcefXYZ &origin);
// Reads the three values from the file's bytes: false with why in the user's words when a value is missing,
// is no number or makes no usable origin (nothing is written to origin then).
bool ParseEcefFile(std::string_view bytes, TEcefXYZ &origin, QString &why);
// Why the origin is not usable; empty when it is.
QString EcefOriginProblem(const TEcefXYZ &origin);

// Whole files, false with why (naming the file) on failure: a file that cannot be read, is larger than any
// origin file or does not parse; a write that fails leaves the old file as it was (the text goes to a
// temporary file renamed over it only when complete).
bool ReadEcefFile(const QString &fileName, TEcefXYZ &origin, QString &why);
bool WriteEcefFile(const QString &fileName, const TEcefXYZ &origin, QString &why);
