#pragma once
// The passport's entries of the main menu: "Данные для паспорта" (Улица), "Вывод данных для паспорта"
// (Интерфейсы) and "Дисциплина" (Утилиты).
#include <QObject>

class TMainForm;

class TPasspModule : public QObject {
    Q_OBJECT
public:
    explicit TPasspModule(TMainForm &form);
};

// Makes the module at start-up (once however often called).
void RegisterPasspModule();
