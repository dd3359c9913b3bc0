#pragma once
// The passport's entries of the main menu: "Данные для паспорта" (Улица), "Вывод данных для паспорта"
// (Интерфейсы) and "Дисциплина" (Утилиты).

// Makes the module at start-up (once however often called).
void RegisterPasspModule();
