#pragma once
// The passport report of a street: its header data, its surfaces' areas (by type and by passport
// category), the lengths of its curbs, fences and tram lines, and how many manholes, gratings, stops, sign
// posts and traffic lights it has, as one report table. Every item counts, whether its group is shown or
// not. After the folder is set the same table can be written there as the street's report file.
#include "shell/ReportTable.h"

#include <filesystem>
#include <string>

class TStreetStructure;

class TPasspObject {
public:
    explicit TPasspObject(TStreetStructure &street);

    // Fills Lines: "Раздел#Показатель#Значение#Ед. изм." and a row per figure.
    void MakeReport();
    void SetFolder(const std::filesystem::path &folder) { Folder_ = folder; }
    const std::filesystem::path &Folder() const { return Folder_; }
    // "<street file's name>.txt" ("Улица.txt" for a street without a file) in the folder.
    std::filesystem::path ReportFileName() const;
    // Writes Lines to ReportFileName as the table window's "Сохранить" does, replacing an older file only
    // once the new one is complete; throws EStreetError naming the file and the reason.
    void SaveReport() const;

    TReportTable Lines;

private:
    TStreetStructure &Street_;
    std::filesystem::path Folder_;
};

// "Вывод данных для паспорта": the folder "Каталог для вывода данных паспорта" (asked for when it does not
// exist; "Недоступен каталог для вывода данных паспорта" when it still does not), the report written there
// and shown in a report window over the street's items ("Отчет о данных паспорта"). A report file that
// cannot be written is told; the window still shows.
void RunPasspReport(TStreetStructure &street);
