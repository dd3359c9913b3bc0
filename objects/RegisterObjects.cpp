/*
 * Registers every item class with the item class registry once per process. The whole list runs
 * inside the initializer of a function-local static, which runs on the first call only and, under
 * the C++ rules for such statics, only once even when threads call it at the same time. Later
 * calls do nothing.
 */
#include "objects/RegisterObjects.h"

#include "objects/ArcCoordsItem.h"
#include "objects/ArrowRazmetItem.h"
#include "objects/AxisItem.h"
#include "objects/BortItem.h"
#include "objects/CalcAreaItem.h"
#include "objects/DefectItem.h"
#include "objects/DesignBlock.h"
#include "objects/DesignFigure.h"
#include "objects/DesignLine.h"
#include "objects/Gazon.h"
#include "objects/House.h"
#include "objects/KMSignItem.h"
#include "objects/Kern.h"
#include "objects/KolodItem.h"
#include "objects/LineRazmetItem.h"
#include "objects/MeasureItems.h"
#include "objects/Oboch.h"
#include "objects/OstrovokItem.h"
#include "objects/PictureItem.h"
#include "objects/RazdPol.h"
#include "objects/RazmerItem.h"
#include "objects/RazmetLabelPlaceItem.h"
#include "objects/RazmetStopItem.h"
#include "objects/RazmetText.h"
#include "objects/RoadSignItem.h"
#include "objects/RoadWallItem.h"
#include "objects/RoadWay.h"
#include "objects/RulerItem.h"
#include "objects/StopItem.h"
#include "objects/SubLayerItem.h"
#include "objects/SvetoforItem.h"
#include "objects/TextLabelItem.h"
#include "objects/TramWayItem.h"
#include "objects/Trotuar.h"
#include "objects/ZebraItem.h"
#include "objects/ZnakItem.h"

void RegisterObjects() {
    // Classes are registered in the order listed here.
    static const bool done = [] {
        RegisterRazdPolItem();
        RegisterRoadWayItem();
        RegisterTrotuarItem();
        RegisterGazonItem();
        RegisterObochItem();
        RegisterHouseItem();
        RegisterBortItem();
        RegisterRoadWallItem();
        RegisterTramWayItem();
        RegisterRulerItem();
        RegisterArcCoordsItem();
        RegisterLineRazmetItem();
        RegisterDesignFigureItem();
        RegisterDesignLineItem();
        RegisterDesignBlockItem();
        RegisterZnakItem();
        RegisterRoadSignItem();
        RegisterPictureItem();
        RegisterKernItem();
        RegisterAxisItem();
        RegisterKMSignItem();
        RegisterOstrovokItem();
        RegisterZebraItem();
        RegisterArrowRazmetItem();
        RegisterRazmetStopItem();
        RegisterRazmetLabelPlaceItem();
        RegisterKolodItems();
        RegisterTextLabelItem();
        RegisterStopItem();
        RegisterRazmerItem();
        RegisterRazmetTextItem();
        RegisterRazmetZnakItem();
        RegisterCalcAreaItem();
        RegisterDefectItems();
        RegisterSvetoforItem();
        RegisterSubLayerItem();
        RegisterMeasureItems();
        // The value only marks that the initializer has run; the cast below keeps an
        // unused-variable warning quiet.
        return true;
    }();
    (void)done;
}
