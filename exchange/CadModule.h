#pragma once
// The CAD exchange's entries of the main menu: "ACAD импорт (текст)" (Интерфейсы) opens the text import
// window, "ACAD мини-экспорт" (Окна) the export window; neither is modal.

// Makes the entries at start-up (once however often called).
void RegisterCadModule();
