#pragma once
// The street's entries of the main menu that open the summary, the line-marking parameters and the style
// libraries ("Улица": "Сводка", "Параметры разметки", "Прорисовка").
void RegisterStreetMenus();
