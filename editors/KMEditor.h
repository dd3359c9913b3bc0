#pragma once
// The editor of kilometre signs: the forward and reverse kilometre numbers and the status of one sign, and
// the table of the selected signs with their side and station along the reference axis.
#include "editors/EditorKit.h"

class TKMEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TKMEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    // "Таблица километровых знаков".
    static TReportSpec ReportSpec();

    TInfoStringAction *KMFrwInfo = nullptr, *KMRevInfo = nullptr, *KMStatusInfo = nullptr;
    TFloatingAction *RepTable = nullptr;
};
