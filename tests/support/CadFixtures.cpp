/*
 * Test fixtures for CAD exchange are built by running a Python script with /usr/bin/python3, and
 * their output is read back. The script gets a command and a path, and its standard output is
 * returned. A timeout, a crash or a non-zero exit fails the test and gives an empty string.
 * CadFixtureDir runs each command once per test program, into its own temporary folder that lives
 * until the program ends. ReadBackDxf runs the "readback" command on a DXF file and parses its
 * output as a JSON object.
 */
#include "support/CadFixtures.h"

#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace sptest {

std::string RunCadFixtures(const std::string &command, const std::filesystem::path &path) {
    const std::filesystem::path script = SourceDir() / "tools" / "cad-fixtures" / "make_cad_fixtures.py";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QString::fromStdString(script.string()), QString::fromStdString(command),
             QString::fromStdString(path.string())});
    // The script gets two minutes. Past that, or on any abnormal end, the standard error and the
    // process's error text are reported.
    const bool finished = p.waitForFinished(120000);
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "make_cad_fixtures.py " << command << " " << path
                      << " failed: " << p.readAllStandardError().toStdString()
                      << p.errorString().toStdString();
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

std::filesystem::path CadFixtureDir(const std::string &command) {
    // The folder is stored before the script runs. If the script fails, later calls for the same
    // command return the folder as is and do not run the script again.
    static std::map<std::string, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[command];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        RunCadFixtures(command, dir->path().toStdString());
    }
    return dir->path().toStdString();
}

QJsonObject ReadBackDxf(const std::filesystem::path &file) {
    const std::string out = RunCadFixtures("readback", file);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    // Output that is not a JSON object fails the test, and object() then returns an empty object.
    if (!doc.isObject())
        ADD_FAILURE() << "ezdxf's reading is no JSON: " << error.errorString().toStdString() << "\n" << out;
    return doc.object();
}

} // namespace sptest
