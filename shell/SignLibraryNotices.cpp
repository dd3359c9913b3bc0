/*
 * Opens the sign library, the missing-sign picture and the arrow library, then shows each notice
 * they left as a warning or error message. OpenSignLibrary asks for the library folder first when
 * the stored path is not a directory.
 */
#include "shell/SignLibraryNotices.h"

#include "engine/Directory.h"
#include "objects/ArrowRazmetItem.h"
#include "objects/MetafileLib.h"
#include "shell/UserPrompts.h"

#include <QString>

#include <filesystem>

void ShowSignLibraryNotices() {
    SignMetafileLibrary();
    MissingSignMetafile();
    // The arrow library tells what reading it found through the same notices.
    ArrowDefs();
    for (const TSignLibraryNotice &notice : TakeSignLibraryNotices())
        UserPrompts().ShowMessage(
            notice.Warning ? TPromptKind::Warning : TPromptKind::Error,
            QString::fromUtf8(notice.Text.c_str()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void OpenSignLibrary() {
    if (SignMetafileLibraryOpen())
        return;
    std::filesystem::path folder = GetNamedDirectory(MetafileLibDirName());
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a directory" instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, ec))
        SelectNamedDirectory(MetafileLibDirName(), folder);
    SignMetafileLibrary();
}
