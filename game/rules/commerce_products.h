#pragma once
// The commerce feature's product list as the shop's item query copies it
// into a shop section: at most 50 products, each with up to 16 prices and
// up to 16 offer entries. A copy never holds more than its capacities, and
// a destination's old entries never outlive the copy.
#include "core/base/types.h"
#include "core/string/string.h"

struct SPriceEntry {
    CFixedString<64> m_szPrice;
    CFixedString<16> m_szCurrency;
    u32 m_auValues[2] = {};
    f32 m_fAmount = -1.0f;
};

struct SProductOffer {
    u64 m_auIds[2] = {};
    CFixedString<32> m_szName;
    u32 m_auValues[2] = {};
};

// The plain copy of a record: the list's own slots, nothing to empty.
template <class T>
struct TRecordCopy {
    static void Empty(T&) {}
    static void Copy(T& to, const T& from) { to = from; }
};

// At most N records in place. Assign empties every slot the Copy way, then
// copies the source's records in order and takes its count.
template <class T, u32 N, class Copy = TRecordCopy<T>>
class TCommerceList {
public:
    static constexpr u32 kCapacity = N;
    void Assign(const TCommerceList& source) {
        if (&source == this) return;
        for (T& r : m_aRecords) Copy::Empty(r);
        const u32 n = source.m_uCount < N ? source.m_uCount : N;
        for (u32 i = 0; i < n; ++i) Copy::Copy(m_aRecords[i], source.m_aRecords[i]);
        m_uCount = n;
    }
    bool Add(const T& record) {
        if (m_uCount >= N) return false;
        m_aRecords[m_uCount++] = record;
        return true;
    }
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const T& operator[](u32 i) const { return m_aRecords[i]; }

private:
    T m_aRecords[N];
    u32 m_uCount = 0;
};

using PriceEntryList = TCommerceList<SPriceEntry, 16>;
using ProductOfferList = TCommerceList<SProductOffer, 16>;

struct SCommerceProduct {
    CFixedString<64> m_szProductId;
    CFixedString<128> m_szTitle;
    u32 m_uItemType = 0;
    PriceEntryList m_prices;
    ProductOfferList m_offers;
};

// A product copied as a fresh record: its members, then its own lists
// within their capacities; emptying drops its lists' entries.
struct SCommerceProductCopy {
    static void Empty(SCommerceProduct& product);
    static void Copy(SCommerceProduct& to, const SCommerceProduct& from);
};

using CommerceProductList = TCommerceList<SCommerceProduct, 50, SCommerceProductCopy>;
