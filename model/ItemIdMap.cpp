/*
 * Keeps the id table in one power-of-two slot array: lookups probe forward from an id's home slot
 * to the first free slot, so inserting, rehashing and erasing all keep every entry reachable that
 * way.
 */
#include "model/ItemIdMap.h"

#include <algorithm>
#include <bit>

bool TItemIdMap::Insert(int32_t id, TAbstractItem *item) {
    // Keeps at most half the slots used: with 16 slots, the ninth insert gives (8 + 1) * 2 = 18 >
    // 16 and doubles the table to 32.
    if ((Size_ + 1) * 2 > Slots_.size())
        Rehash(std::max<std::size_t>(16, Slots_.size() * 2));
    std::size_t i = Home(id);
    for (; Slots_[i].Item; i = (i + 1) & Mask())
        if (Slots_[i].Id == id)
            return false;
    Slots_[i] = {id, item};
    ++Size_;
    return true;
}

void TItemIdMap::Erase(int32_t id, const TAbstractItem *item) {
    if (Size_ == 0)
        return;
    std::size_t i = Home(id);
    for (; Slots_[i].Id != id || Slots_[i].Item != item; i = (i + 1) & Mask())
        if (!Slots_[i].Item)
            return;
    // The entries after it that could not stand in their home slot move back, so that every lookup still
    // meets its entry before a free slot.
    for (std::size_t j = i;;) {
        j = (j + 1) & Mask();
        if (!Slots_[j].Item)
            break;
        const std::size_t home = Home(Slots_[j].Id);
        // The entry at j stays when its home lies cyclically in (i, j], still reachable without
        // crossing the hole; with i = 14, j = 1 and home 15 it stays.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        Slots_[i] = Slots_[j];
        i = j;
    }
    Slots_[i] = {};
    --Size_;
}

void TItemIdMap::Reserve(std::size_t n) {
    if (n * 2 > Slots_.size())
        Rehash(std::bit_ceil(std::max<std::size_t>(16, n * 2)));
}

void TItemIdMap::Rehash(std::size_t capacity) {
    std::vector<TSlot> old(capacity);
    // Swapped before placing, since Home and Mask read the new size.
    old.swap(Slots_);
    for (const TSlot &s : old) {
        if (!s.Item)
            continue;
        std::size_t i = Home(s.Id);
        while (Slots_[i].Item)
            i = (i + 1) & Mask();
        Slots_[i] = s;
    }
}
