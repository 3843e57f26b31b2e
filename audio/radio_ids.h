#pragma once
// The radio's dialogue argument ids, fixed by the game's banks (see
// data/audio/game.sbk): ids of names, as the bank compiler hashes them.
#include "platform/sound/sound_types.h"

#include <array>

namespace RadioIds {

constexpr u32 kLineEvent = 0x3c47be9du;  // on game object 104: band, progress, line kind, rating
constexpr u32 kCount = 34;

// 0-3 ratings, 4-11 line kinds, 12-20 progress, 21-33 bands.
constexpr std::array<u32, kCount> kTable = {
    Snd::HashName("Radio_Rating_Negative"),  Snd::HashName("Radio_Rating_Average"),
    Snd::HashName("Radio_Rating_Positive"),  Snd::HashName("Radio_Rating_Perfect"),
    Snd::HashName("Radio_Line_General_Slot1"), Snd::HashName("Radio_Line_General"),
    Snd::HashName("Radio_Line_SetList"),     Snd::HashName("Radio_Line_Result"),
    Snd::HashName("Radio_Line_Upcoming"),    Snd::HashName("Radio_Line_GuideBand"),
    Snd::HashName("Radio_Line_GuideFestival_Slot1"), Snd::HashName("Radio_Line_GuideFestival_Slot0"),
    Snd::HashName("Radio_Progress_0"), Snd::HashName("Radio_Progress_1"), Snd::HashName("Radio_Progress_2"),
    Snd::HashName("Radio_Progress_3"), Snd::HashName("Radio_Progress_4"), Snd::HashName("Radio_Progress_5"),
    Snd::HashName("Radio_Progress_6"), Snd::HashName("Radio_Progress_7"), Snd::HashName("Radio_Progress_8"),
    Snd::HashName("Radio_Band_0"),  Snd::HashName("Radio_Band_1"),  Snd::HashName("Radio_Band_2"),
    Snd::HashName("Radio_Band_3"),  Snd::HashName("Radio_Band_4"),  Snd::HashName("Radio_Band_5"),
    Snd::HashName("Radio_Band_6"),  Snd::HashName("Radio_Band_7"),  Snd::HashName("Radio_Band_8"),
    Snd::HashName("Radio_Band_9"),  Snd::HashName("Radio_Band_10"), Snd::HashName("Radio_Band_11"),
    Snd::HashName("Radio_Band_12"),
};

}  // namespace RadioIds
