/*
 * Stores and looks up flags by identifier in two fixed-size arrays; Add refuses a full table or an
 * id already present, so ids added this way stay unique for the linear search in Find.
 */
#include "game/session/id_flag_tables.h"

bool SIdFlags16Table::Add(u32 id, u16 flags) {
    if (count >= kCapacity || Find(id)) return false;
    pairs[count++] = {id, flags};
    return true;
}

SIdFlags16Table::SPair* SIdFlags16Table::Find(u32 id) {
    for (u32 i = 0; i < count && i < kCapacity; ++i)
        if (pairs[i].id == id) return &pairs[i];
    return nullptr;
}

bool SIdFlags8Table::Add(u32 id, u8 flags) {
    if (count >= kCapacity || Find(id)) return false;
    pairs[count++] = {id, flags};
    return true;
}

SIdFlags8Table::SPair* SIdFlags8Table::Find(u32 id) {
    for (u32 i = 0; i < count && i < kCapacity; ++i)
        if (pairs[i].id == id) return &pairs[i];
    return nullptr;
}
