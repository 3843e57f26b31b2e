#pragma once
// The commerce feature's product list, kept here so that the shop's item
// query can copy it into a shop section: at most 50 products, each with up
// to 16 prices and up to 16 offer entries. A copy never holds more than its
// capacities, and a destination's old entries never outlive the copy.
#include "core/base/types.h"
#include "core/string/string.h"

#include <cstring>

struct SPriceEntry {
    CFixedString<64> m_szProductId;
    CFixedString<16> m_szPrice;  // in the store's currency style and price locale
    u32 m_auValues[2] = {};
    f32 m_fPrice = -1.0f;  // -1: not set
};

// What other platforms list beside the prices.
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
    bool PushBack(const T& record) { return Add(record); }
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const T& operator[](u32 i) const { return m_aRecords[i]; }
    T& operator[](u32 i) { return m_aRecords[i]; }
    const T* begin() const { return m_aRecords; }
    const T* end() const { return m_aRecords + m_uCount; }

private:
    T m_aRecords[N];
    u32 m_uCount = 0;
};

using PriceEntryList = TCommerceList<SPriceEntry, 16>;
using ProductOfferList = TCommerceList<SProductOffer, 16>;

struct SCommerceProduct {
    CFixedString<64> m_szProductId;
    CFixedString<128> m_szTitle;
    PriceEntryList m_aPrices;
    ProductOfferList m_aOffers;
    CFixedString<64> m_szProductIdAgain;
    CFixedString<128> m_szItemId;  // the marketplace item id, "%d"
};

// A product copied as a fresh record: its members, then its own lists
// within their capacities; emptying drops its lists' entries.
struct SCommerceProductCopy {
    static void Empty(SCommerceProduct& product);
    static void Copy(SCommerceProduct& to, const SCommerceProduct& from);
};

class CommerceProductList : public TCommerceList<SCommerceProduct, 50, SCommerceProductCopy> {
public:
    // Count 0, and both list counts of every record 0.
    void Empty();
    // The record of a product identifier, or null.
    const SCommerceProduct* Find(const char* productId) const;
};
