#pragma once
// The items of one type by id. A street reads hundreds of thousands of items, and a hash table with a
// node per entry would make as many small allocations: this one keeps its entries in one array (open
// addressing, linear probing, deletion by shifting the entries after it back).
#include <cstddef>
#include <cstdint>
#include <vector>

class TAbstractItem;

class TItemIdMap {
public:
    // nullptr when the id has no item.
    TAbstractItem *Find(int32_t id) const {
        if (Size_ == 0)
            return nullptr;
        for (std::size_t i = Home(id);; i = (i + 1) & Mask()) {
            const TSlot &s = Slots_[i];
            if (!s.Item)
                return nullptr;
            if (s.Id == id)
                return s.Item;
        }
    }
    bool Contains(int32_t id) const { return Find(id) != nullptr; }
    // Files the item (not nullptr) under the id unless the id has one already; false then.
    bool Insert(int32_t id, TAbstractItem *item);
    // Forgets the id when it is filed with this item.
    void Erase(int32_t id, const TAbstractItem *item);
    // Room for n entries without growing.
    void Reserve(std::size_t n);
    void Clear() {
        Slots_.clear();
        Size_ = 0;
    }
    std::size_t Size() const { return Size_; }

private:
    struct TSlot {
        int32_t Id = 0;
        TAbstractItem *Item = nullptr; // nullptr: a free slot
    };
    std::size_t Mask() const { return Slots_.size() - 1; }
    std::size_t Home(int32_t id) const {
        // Fibonacci hashing spreads the consecutive ids of a list over the table.
        return static_cast<std::size_t>(
                   (static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull) >> 32) &
               Mask();
    }
    void Rehash(std::size_t capacity);

    std::vector<TSlot> Slots_; // empty, or a power of two at least twice Size_
    std::size_t Size_ = 0;
};
