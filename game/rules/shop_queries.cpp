/*
 * Picks, from a shop query's mode and item type, the function that writes the query's values into
 * an SQL statement; the binders share one signature, so a caller can choose one first and run it
 * later.
 */
#include "game/rules/shop_queries.h"

namespace {

int Bind(SqlStatement& statement, const char* name, i64 value) {
    return statement.BindInt64(statement.GetParameterIndex(name), value);
}

}  // namespace

int ShopQuery::BindNow(SqlStatement& statement, const SParameters&, i64 now) { return Bind(statement, "@now", now); }

int ShopQuery::BindNothing(SqlStatement&, const SParameters&, i64) { return 0; }

int ShopQuery::BindPage(SqlStatement& statement, const SParameters& query, i64 now) {
    const int result = Bind(statement, "@now", now);
    Bind(statement, "@offset", query.m_uOffset);
    Bind(statement, "@maxRows", query.m_uMaxRows);
    return result;
}

int ShopQuery::BindTrack(SqlStatement& statement, const SParameters& query, i64 now) {
    const int result = Bind(statement, "@now", now);
    Bind(statement, "@trackid", query.m_uTrackId);
    return result;
}

ShopQuery::Binder ShopQuery::ChooseBinder(const SParameters& query) {
    switch (query.m_uMode) {
        case kOneTrack:
            return &BindTrack;
        case kPage:
            return &BindPage;
        case kAllItems:
            // The range test comes first, since a shift by 32 or more is undefined. Type 3 gives
            // 0x40c >> 3 = 0x81, low bit 1, so BindNow; type 4 gives 0x40, low bit 0, so
            // BindNothing.
            return query.m_uItemType <= 10 && ((kTimedItemTypes >> query.m_uItemType) & 1) ? &BindNow : &BindNothing;
        default:
            return nullptr;
    }
}
