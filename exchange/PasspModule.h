#pragma once
// The passport's entries of the main menu: "Данные для паспорта" (Улица), "Вывод данных для паспорта"
// (Интерфейсы) and "Дисциплина" (Утилиты).
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;

class TMainForm;

class TPasspModule : public QObject {
    Q_OBJECT
public:
    explicit TPasspModule(TMainForm &form);
    ~TPasspModule() override;

private:
    std::vector<QPointer<QAction>> actions_;
};

// Makes the module at start-up (once however often called).
void RegisterPasspModule();
