#pragma once
// The ECEF origin editor: a street's origin on the Earth (X, Y, Z in metres, earth-centred, earth-fixed) seen
// and changed either on the "ECEF" page or as WGS-84 latitude, longitude and height on the "WGS84" page,
// and kept in ".ECEF" files. The window edits a copy; the caller's origin changes only on OK, and the 8 bytes
// after X, Y and Z pass through untouched.
//
// A page's values are taken (on OK, on leaving the page and before saving) only from the fields whose text
// the user edited: confirming the window untouched gives the origin back bit for bit, not as its rounded
// degrees would place it. Values that are no numbers, a latitude beyond ±90°, and an origin that is not
// finite or lies on the Earth's axis are refused with a message; the window stays open and the origin as
// it was.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "model/StreetStructure.h"
#endif
#include "shell/StoredDialogs.h"

#include <QDialog>

#include <array>
#include <memory>

namespace Ui {
class ECEFEditorForm;
}
class QLineEdit;

class TECEFEditorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int WGS84PageIndex = 0;
    static constexpr int ECEFPageIndex = 1;

    explicit TECEFEditorForm(QWidget *parent = nullptr);
    ~TECEFEditorForm() override;

    Ui::ECEFEditorForm &Form() const { return *ui_; }

    // The origin the window edits.
    TEcefMapRec Origin;

    // The ECEF edits from the origin (general form), and the origin from the edited ones.
    void ShowEcef();
    bool ReadEcef();
    // Latitude and longitude in degrees ("%3.8f") and the height ("%3.3f"), and the origin from the edited
    // ones (the others as the origin has them).
    void ShowWgs84();
    bool ReadWgs84();

    // The window's handlers.
    void OkSBClick();
    void CancelSBClick();
    // Before another page shows: false (with a message) when the page left holds a value that is refused.
    bool PageControl1Changing();
    // After the change: the page now shown from the origin.
    void PageControl1Change();
    void SaveSBClick();
    void LoadSBClick();

    TStoredOpenDialog OpenDlg;
    TStoredSaveDialog SaveDlg;

private:
    // The values of the page shown; a refusal is told with badNumber for text that is no number, or with
    // the reason for values that make no origin.
    bool TakeShownPage(const QString &badNumber);
    bool ReadPage(int page);
    std::array<QLineEdit *, 3> Edits(int page) const;
    void MarkUntouched(int page);

    std::unique_ptr<Ui::ECEFEditorForm> ui_;
    // Per page, per edit: the text was edited since the page was filled.
    std::array<std::array<bool, 3>, 2> edited_{};
    int shownPage_ = WGS84PageIndex;
    // Why the last read failed: text that is no number (empty problem) or the reason.
    bool badNumber_ = false;
    QString problem_;
};

// Opens the editor titled caption on the origin; true (and origin replaced, all 32 bytes) on OK.
bool EditECEF(const QString &caption, TEcefMapRec &origin);
