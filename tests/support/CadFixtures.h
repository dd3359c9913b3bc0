#pragma once
// Fixtures of the CAD exchange made at test time by tools/cad-fixtures/make_cad_fixtures.py with ezdxf (the
// Debian package python3-ezdxf, run by Debian's own python3): DXF templates, a drawing exported as text, a
// folder for the automatic import; and DXF files read back by ezdxf.
#include <QJsonObject>

#include <filesystem>
#include <string>

namespace sptest {

// Runs the script with the command and the path; its standard output. A failure fails the test (the text
// says why) and gives an empty string.
std::string RunCadFixtures(const std::string &command, const std::filesystem::path &path);
// The command's files, made once per test program into a folder of its own.
std::filesystem::path CadFixtureDir(const std::string &command);
// ezdxf's reading of the DXF file: the entities of model space, the handle seed, what its audit found.
QJsonObject ReadBackDxf(const std::filesystem::path &file);

} // namespace sptest
