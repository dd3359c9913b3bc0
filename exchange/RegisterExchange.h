#pragma once
// Stores the item classes of the exchange units (the plan sheet) in the item-class table. The program calls
// it once at start-up, after RegisterObjects and before the first street is made; tests and tools call it
// too. Calling it again does nothing.
void RegisterExchangeObjects();
// Registers, for the start-up, what puts plan sheets on paper: the printer set-up window in the main
// window's menu. Calling it again does nothing.
void RegisterPlanPrinting();
