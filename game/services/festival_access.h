#pragma once
// What the game and the menus read of the festivals and change of an act's
// progress. The festival manager of the progression layer implements it and
// installs itself; until then there is none and callers go without.
#include "core/base/types.h"

class CAct;
class CFestival;
class CFestivalStage;

// One act's progress record. Its values are shared with other threads (the
// telemetry dispatcher reads them): every read and write takes the record's
// lock, and a write marks every reader of the record changed. Nothing is
// written while the record is not ready (its save game is not open).
class IActProgress {
public:
    virtual ~IActProgress() = default;
    virtual bool IsReady() const = 0;
    virtual bool IsCompleted() const = 0;
    virtual i32 GetBestStarTotal() const = 0;
    virtual i32 GetBestRating() const = 0;
    // The best awesomeness rating of a play at difficulty 2 or harder.
    virtual i32 GetBestRatingRegularOrAbove() const = 0;

    // Sets the completed flag; true only when it was clear and this call
    // set it (false while not ready).
    virtual bool MarkCompleted() = 0;
    // Each stores the value when it is greater (signed) than the one held,
    // in one hold of the lock; true when stored (false while not ready).
    virtual bool RaiseBestStarTotal(i32 total) = 0;
    virtual bool RaiseBestRating(i32 rating) = 0;
    virtual bool RaiseBestRatingRegularOrAbove(i32 rating) = 0;
};

class IFestivalManager {
public:
    virtual ~IFestivalManager() = default;
    // At most four festivals; null past the end.
    virtual u32 GetFestivalCount() const = 0;
    virtual CFestival* GetFestival(u32 index) const = 0;
    // A festival's stages (at most four) and acts (at most eight); null past the end.
    virtual u32 GetStageCount(const CFestival* festival) const = 0;
    virtual CFestivalStage* GetStage(const CFestival* festival, u32 index) const = 0;
    virtual u32 GetActCount(const CFestival* festival) const = 0;
    virtual CAct* GetAct(const CFestival* festival, u32 index) const = 0;
    // The festival that holds the act, or null.
    virtual CFestival* GetFestivalOfAct(const CAct* act) const = 0;
    // The first act (festivals in order, acts in order) whose "Setlist"
    // equals the name without regard to case; its festival in *festival
    // when asked. Null (and *festival null) when none.
    virtual CAct* FindActBySetlist(const char* setlist, CFestival** festival = nullptr) const = 0;
    // The act's progress record, or null for an act the manager does not hold.
    virtual IActProgress* GetActProgress(const CAct* act) const = 0;

    // Names are compared without regard to case over their first 127
    // characters; a null name is the empty one. An act's name is its set
    // list's. Null when nothing matches.
    virtual CFestival* FindFestivalByName(const char* /*name*/) const { return nullptr; }
    // Festivals in order, then acts in order.
    virtual CAct* FindActByName(const char* /*name*/) const { return nullptr; }
    // The festival whose act list holds that act.
    virtual CFestival* FindFestivalOfAct(const CAct* act) const { return GetFestivalOfAct(act); }
    // The first act whose set list (the game's first loaded one of the act's
    // name) has a track of that name.
    virtual CAct* FindActOfTrack(const char* /*trackName*/) const { return nullptr; }
    // The acts unlocked and not yet shown (at most four, no repeats).
    virtual u32 GetUnlockedActCount() const { return 0; }
    virtual CAct* GetUnlockedAct(u32 /*index*/) const { return nullptr; }
    virtual void ClearUnlockedActs() {}

    // The game's start-up reads the festival files (once until they are
    // unloaded; a missing file adds nothing); its teardown frees them.
    virtual u32 LoadFestivals() { return 0; }
    virtual void UnloadFestivals() {}
    // Every act and festival made ready for the user, once until the
    // progress closes (the boot's set-list choice needs them).
    virtual void PrepareForUser(u32 /*user*/) {}
    // Whether that progress is open now.
    virtual bool IsProgressOpen() const { return false; }
};

namespace FestivalAccess {
// Process-wide; not owned. Null removes.
void Install(IFestivalManager* manager);
// Null when none is installed.
IFestivalManager* Get();
}  // namespace FestivalAccess
