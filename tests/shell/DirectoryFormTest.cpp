// The named-directories dialog: the names it offers, the folder it shows for each, the folder button that
// stores at once, and the dialog the named directories open when a folder they need is missing.
#include "shell/DirectoryForm.h"
#include "ShellTestSupport.h"
#include "engine/Cp1251Qt.h"
#include "engine/DataFiles.h"
#include "engine/Directory.h"
#include "shell/FormPlacement.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// SetUp calls InstallDirectoryDialog after the base setup, and TearDown resets it with
// SetDirectoryDialog({}) before the base teardown, in reverse order.
class DirectoryForm : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        InstallDirectoryDialog();
    }
    void TearDown() override {
        SetDirectoryDialog({});
        ShellTest::TearDown();
    }

    // Reads the combo box's items in display order. It expects a child named "DirNamesBox" to
    // exist.
    static QStringList Offered(const TDirectoryForm &form) {
        const auto *box = form.findChild<QComboBox *>("DirNamesBox");
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names += box->itemText(i);
        return names;
    }
    // u8string yields char8_t data, so it is cast to char and read as UTF-8. This lets non-ASCII
    // paths, such as the Cyrillic default folders, compare exactly with the form's text.
    static QString PathText(const std::filesystem::path &p) {
        const std::u8string s = p.u8string();
        return QString::fromUtf8(reinterpret_cast<const char *>(s.data()), qsizetype(s.size()));
    }

    // A temporary folder per test, used as the folder the user "chooses".
    sptest::TempDir folders_;
};

TEST_F(DirectoryForm, OffersTheProgramsNamesUntilSomeAreStoredThenTheStoredOnesMostRecentFirst) {
    {
        TDirectoryForm form;
        EXPECT_EQ(form.windowTitle(), "Каталоги");
        EXPECT_EQ(form.findChild<QLabel *>("DirNamesLabel")->text(), "Назначение:");
        EXPECT_EQ(form.findChild<QLabel *>("DirLabel")->text(), "Расположение:");
        EXPECT_TRUE(form.findChild<QLineEdit *>("DirEdit")->isReadOnly());
        for (const char *name : {"DirSB", "OkSB", "CancelSB"})
            EXPECT_NE(form.findChild<QAbstractButton *>(name), nullptr) << name;
        // With nothing stored, the form offers the program's three names.
        EXPECT_EQ(Offered(form), QStringList({"Каталог для вывода данных паспорта", "Каталог словарей",
                                              "Каталог библиотеки метафайлов"}));
        EXPECT_TRUE(form.ShownDirectory().isEmpty()) << "nothing is selected yet";
    }
    // GetNamedDirectory records a use. Afterwards only used names are offered, the most recent
    // first, so "Каталог шаблонов" leads.
    GetNamedDirectory(MetafileLibDirName());
    GetNamedDirectory(Cp("Каталог шаблонов"));
    TDirectoryForm form;
    EXPECT_EQ(Offered(form), QStringList({"Каталог шаблонов", "Каталог библиотеки метафайлов"}));
}

TEST_F(DirectoryForm, ShowsTheFolderOfTheSelectedNameAndMovesThatNameToTheTop) {
    GetNamedDirectory(DictionaryDirName());
    SetNamedDirectory(PasspOutputDirName(), Cp1251String(folders_.Path().string()));
    // Setting and then getting the passport folder makes it the most recent name, so it precedes
    // the dictionaries.
    GetNamedDirectory(PasspOutputDirName());
    TDirectoryForm form;
    ASSERT_EQ(Offered(form), QStringList({"Каталог для вывода данных паспорта", "Каталог словарей"}));
    form.SelectName(PasspOutputDirName());
    EXPECT_EQ(form.ShownDirectory(), QString::fromStdString(folders_.Path().string()));
    // The user picks the other name in the list.
    form.findChild<QComboBox *>("DirNamesBox")->setCurrentIndex(1);
    EXPECT_EQ(form.SelectedName(), DictionaryDirName());
    // A name with no folder of its own shows the folder of that name under
    // DataFilesDir()/DefaultDirs.
    EXPECT_EQ(form.ShownDirectory(), PathText(DataFilesDir() / "DefaultDirs" / u8"Каталог словарей"))
        << "a name without a folder of its own shows its default";
    // Picking the dictionary name in the box moves it to the front of the stored order.
    EXPECT_EQ(NamedDirectoryNames(), (std::vector<Cp1251String>{DictionaryDirName(), PasspOutputDirName()}));
}

TEST_F(DirectoryForm, TheFolderButtonAsksCaptionedWithTheNameAndStoresTheChoiceAtOnce) {
    TDirectoryForm form;
    form.SelectName(DictionaryDirName());
    const QString start = form.ShownDirectory();
    const QString chosen = QString::fromStdString(folders_.Path().string());
    // Only one folder answer is scripted, so the second click below gets none.
    prompts_.Directory(chosen);
    form.findChild<QToolButton *>("DirSB")->click();
    // The chooser is captioned with the selected name.
    EXPECT_EQ(prompts_.Log(), QStringList({"directory: Каталог словарей"}));
    EXPECT_EQ(form.ShownDirectory(), chosen);
    EXPECT_EQ(StoredNamedDirectory(DictionaryDirName()), Cp1251String(folders_.Path().string()))
        << "stored before the dialog closes";
    // A chooser closed without a folder changes nothing.
    form.findChild<QToolButton *>("DirSB")->click();
    EXPECT_EQ(form.ShownDirectory(), chosen);
    EXPECT_EQ(StoredNamedDirectory(DictionaryDirName()), Cp1251String(folders_.Path().string()));
    // The default folder was shown before anything was chosen.
    EXPECT_FALSE(start.isEmpty());
    // The name at the top of the list has its folder chosen the same way.
    auto *box = form.findChild<QComboBox *>("DirNamesBox");
    box->setCurrentIndex(0);
    const QString first = box->itemText(0);
    ASSERT_NE(first, "Каталог словарей");
    prompts_.Directory(chosen);
    form.findChild<QToolButton *>("DirSB")->click();
    EXPECT_EQ(prompts_.Log().last(), "directory: " + first);
    EXPECT_EQ(form.ShownDirectory(), chosen);
}

TEST_F(DirectoryForm, OpensCentredInItsWorkArea) {
    TDirectoryForm form;
    const TWorkArea area = WorkAreaOf(&form);
    // Centring uses integer division of the work area's edges minus the form's size.
    EXPECT_EQ(form.x(), (area.Left + area.Right - form.width()) / 2);
    EXPECT_EQ(form.y(), (area.Top + area.Bottom - form.height()) / 2);
}

TEST_F(DirectoryForm, AFolderTheSettingsCannotHoldIsRefusedWithAMessage) {
    TDirectoryForm form;
    form.SelectName(DictionaryDirName());
    const QString before = form.ShownDirectory();
    // The CJK path cannot be held by the settings, so the shown folder and the stored value stay
    // as they were, and the message quotes the path.
    form.TakeFolder(QStringLiteral("/tmp/日本"));
    EXPECT_EQ(form.ShownDirectory(), before);
    EXPECT_TRUE(StoredNamedDirectory(DictionaryDirName()).Empty());
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains("日")) << prompts_.Messages()[0].toStdString();
}

TEST_F(DirectoryForm, SelectingThroughTheNamedDirectoriesGivesTheChosenFolderOnOkOnly) {
    const Cp1251String chosen(folders_.Path().string());
    struct Case {
        const char *name;
        QString folder;
        bool ok;
        bool result;
        bool stored; // the folder chosen with the button stays stored, Ok or Cancel
    };
    const Case cases[] = {
        {"a folder chosen, then Ok", QString::fromStdString(chosen.Bytes()), true, true, true},
        {"a folder chosen, then Cancel", QString::fromStdString(chosen.Bytes()), false, false, true},
        {"Ok without choosing", QString(), true, true, false},
        {"Cancel without choosing", QString(), false, false, false},
    };
    for (const Case &c : cases) {
        // Clears the stored folder before every case, so a folder stored by one case cannot change
        // the next.
        SetNamedDirectory(MetafileLibDirName(), Cp1251String());
        TScriptedPrompts prompts;
        TUserPromptsGuard guard(prompts);
        prompts.Directories(c.folder, c.ok);
        std::filesystem::path folder = "/unchanged";
        // On false, folder must be left untouched.
        EXPECT_EQ(SelectNamedDirectory(MetafileLibDirName(), folder), c.result) << c.name;
        EXPECT_TRUE(prompts.Done()) << c.name;
        EXPECT_EQ(prompts.Log(), QStringList({"directories: Каталог библиотеки метафайлов"})) << c.name;
        EXPECT_EQ(StoredNamedDirectory(MetafileLibDirName()) == chosen, c.stored) << c.name;
        // On Cancel the argument keeps "/unchanged". On Ok it holds the temp folder if one was
        // chosen, otherwise whatever GetNamedDirectory now returns for the name.
        const std::filesystem::path expected = !c.result  ? std::filesystem::path("/unchanged")
                                               : c.stored ? folders_.Path()
                                                          : GetNamedDirectory(MetafileLibDirName());
        EXPECT_EQ(folder, expected) << c.name;
    }
}

} // namespace
