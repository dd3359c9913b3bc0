#pragma once
// The georeferencing entries of the "Улица" menu: "Преобразование координат" opens the two-point street
// transform on the active street (a second use brings the open window forward: one window at a time) and
// "Глобальные координаты" edits the street's origin on the Earth.
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class TMainForm;
class TStreetTransformForm;

class TGeorefModule : public QObject {
    Q_OBJECT
public:
    explicit TGeorefModule(TMainForm &form);
    ~TGeorefModule() override;

    // The transform window, opened or brought forward.
    TStreetTransformForm *ShowTransform();
    TStreetTransformForm *TransformWindow() const;
    // The origin editor on the active street's origin; the street takes a changed origin on OK.
    void EditStreetOrigin();

private:
    TMainForm &form_;
    QPointer<TStreetTransformForm> transform_;
    std::vector<QPointer<QAction>> actions_;
};

// Makes the module at start-up (once however often called).
void RegisterGeorefModule();
