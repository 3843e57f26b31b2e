#pragma once
// Two small tables of flags per identifier, with a fallback entry that an
// unknown identifier's writes go to. Look-up is a linear search over the
// pairs in use; the first match wins.
#include "core/base/types.h"

struct SIdFlags16Table {
    static constexpr u32 kCapacity = 60;
    static constexpr u16 kDefaultFlags = 0x27;  // value 3, bit 2, value 1 in bits 5-7
    static constexpr u16 kLowBits = 0x1FF;

    struct SPair {
        u32 id = 0;
        u16 flags = 0;
    };
    SPair pairs[kCapacity];
    u32 count = 0;
    SPair fallback{0, kDefaultFlags};

    // False (nothing stored) once the table is full or the id is present.
    bool Add(u32 id, u16 flags);
    // The fallback back to its default in the lower nine bits; the upper
    // seven stay.
    void Reset() { fallback.flags = u16((fallback.flags & ~kLowBits) | kDefaultFlags); }
    // The entry of the id, or null.
    SPair* Find(u32 id);
    u16 Get(u32 id) { return Entry(id).flags; }

    void SetTwoBitValue(u32 id, u32 v) { SetBits(Entry(id), 0, 3, v); }
    void SetBit2(u32 id, u32 b) { SetBits(Entry(id), 2, 1, b); }
    // Only for a present id: an absent one changes nothing.
    void SetBit3(u32 id, u32 b) {
        if (SPair* p = Find(id)) SetBits(*p, 3, 1, b);
    }
    void SetBit4(u32 id, u32 b) { SetBits(Entry(id), 4, 1, b); }
    void SetThreeBitValue(u32 id, u32 v) { SetBits(Entry(id), 5, 7, v); }
    void SetBit8(u32 id, u32 b) { SetBits(Entry(id), 8, 1, b); }

private:
    SPair& Entry(u32 id) {
        SPair* p = Find(id);
        return p ? *p : fallback;
    }
    static void SetBits(SPair& p, u32 shift, u32 mask, u32 v) {
        p.flags = u16((p.flags & ~(mask << shift)) | ((v & mask) << shift));
    }
};

struct SIdFlags8Table {
    static constexpr u32 kCapacity = 15;
    static constexpr u8 kDefaultFlags = 0x4d;  // value 5, bits 3 and 6

    struct SPair {
        u32 id = 0;
        u8 flags = 0;
    };
    SPair pairs[kCapacity];
    u32 count = 0;
    SPair fallback{0, kDefaultFlags};

    bool Add(u32 id, u8 flags);
    SPair* Find(u32 id);
    u8 Get(u32 id) { return Entry(id).flags; }

    void SetThreeBitValue(u32 id, u32 v) { SetBits(Entry(id), 0, 7, v); }
    void SetBit3(u32 id, u32 b) { SetBits(Entry(id), 3, 1, b); }
    void SetBit4(u32 id, u32 b) { SetBits(Entry(id), 4, 1, b); }
    void SetBit5(u32 id, u32 b) { SetBits(Entry(id), 5, 1, b); }
    void SetBit6(u32 id, u32 b) { SetBits(Entry(id), 6, 1, b); }

private:
    SPair& Entry(u32 id) {
        SPair* p = Find(id);
        return p ? *p : fallback;
    }
    static void SetBits(SPair& p, u32 shift, u32 mask, u32 v) {
        p.flags = u8((p.flags & ~(mask << shift)) | ((v & mask) << shift));
    }
};
