/*
 * Registers the real item classes and the test figure class once per process, checks that fuzz
 * seed files hold exactly the bytes the tests pin, and points the data-files variable at a
 * per-test folder. SetUp saves the old value and installs a warning sink; TearDown restores the
 * value and clears the sink.
 */
#include "ObjectsTestUtil.h"

#include "objects/ItemTextures.h"
#include "objects/RegisterObjects.h"

#include <cstdlib>
#include <filesystem>

namespace objtest {

namespace {

// Registers only a code that holds no class yet, so a class already registered there is kept.
template <class T> void RegisterAt(int code) {
    if (!ItemClasses[code])
        ItemClasses.Register(std::make_unique<TItemClassOf<T>>(code));
}

} // namespace

void RegisterClasses() {
    // A static local's initializer runs once, so each later fixture construction skips
    // registration.
    static const bool done = [] {
        RegisterObjects();
        RegisterAt<TTestPolygon<TestFigure>>(TestFigure);
        return true;
    }();
    (void)done;
}

void ExpectSeed(const std::string &target, const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::filesystem::path file = sptest::SourceDir() / "fuzz" / "corpus" / target / name;
    if (const char *write = std::getenv("STREETPLAN_WRITE_SEEDS"); write && *write)
        sptest::WriteFileBytes(file.string(), bytes);
    // ASSERT stops here, so a missing file is never read.
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing";
    EXPECT_EQ(sptest::ReadFileBytes(file.string()), bytes) << file << " differs from the record pinned here";
}

void WithDataFiles::SetUp() {
    const char *old = std::getenv("STREETPLAN_DATAFILES");
    Old_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("STREETPLAN_DATAFILES", Dir_.Path().string().c_str(), 1);
    ForgetItemTextures();
    SetItemTextureWarning([this](const std::string &m) { Warnings.push_back(m); });
}

void WithDataFiles::TearDown() {
    if (Old_)
        setenv("STREETPLAN_DATAFILES", Old_->c_str(), 1);
    else
        unsetenv("STREETPLAN_DATAFILES");
    // The sink captures the fixture's this, so it is cleared before the fixture goes away.
    SetItemTextureWarning({});
    ForgetItemTextures();
}

} // namespace objtest
