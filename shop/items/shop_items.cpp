/*
 * Turns rows of the shop queries into shop item objects, one CreateFromRow per item class. Columns
 * are read by fixed position, so each reader depends on the column order of its query, and a
 * column added in the middle shifts every later number. Some readers fill a default-built item;
 * the cash pack, play pass and track gather their values first and pass them to a constructor.
 * Each returns an item from new that the caller must own. Key blobs go into the item's content
 * handle, which the base destructor releases.
 */
#include "shop/items/shop_items.h"

#include "core/memory/heap_manager.h"
#include "storage/sql/sql_statement.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// What the base answers for every text it does not hold.
const ShopItemName& EmptyName() {
    // One shared object that lives on after the call, so the getters can return a reference to it.
    static const ShopItemName name;
    return name;
}
const ShopItemText& EmptyText() {
    static const ShopItemText text;
    return text;
}

// Every reader builds on the current allocator, the heap the shop's caller
// pushed.
template <class Item>
Item* NewItem() {
    return new Item();
}

// The genre parser's work array, from the temporary heap when the memory
// map has one.
IAllocPool* TemporaryHeap() {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap("Temp (Hi)") : nullptr;
}

// The columns of PlayStation3EntitlementId, PlayStation4EntitlementId,
// XboxOneProductId, Xbox360OfferId, WiiUNoaFirstPartySkuId,
// WiiUNoeFirstPartySkuId, PlayStation3ProductId, PlayStation4ProductId and
// IosProductId.
template <class Ids>
void ReadPlatformIds(const SqlStatement& row, const int (&columns)[9], Ids& out) {
    // The position in the array picks the field and the value there picks the column. With {5, 6,
    // 7, 8, 9, 10, 12, 13, 14}, the seventh entry reads m_playStation3ProductId from column 12.
    ShopItemColumns::Text(row, columns[0], out.m_playStation3EntitlementId);
    ShopItemColumns::Text(row, columns[1], out.m_playStation4EntitlementId);
    ShopItemColumns::Text(row, columns[2], out.m_xboxOneProductId);
    ShopItemColumns::Text(row, columns[3], out.m_xbox360OfferId);
    ShopItemColumns::Text(row, columns[4], out.m_wiiUNoaFirstPartySkuId);
    ShopItemColumns::Text(row, columns[5], out.m_wiiUNoeFirstPartySkuId);
    ShopItemColumns::Text(row, columns[6], out.m_playStation3ProductId);
    ShopItemColumns::Text(row, columns[7], out.m_playStation4ProductId);
    ShopItemColumns::Text(row, columns[8], out.m_iosProductId);
}

// A blob of a whole key, or null: a shorter one would be read past its end.
const u8* KeyBlob(const SqlStatement& row, int column) {
    // The pointer leads into the row's own memory, not to a copy, so it is to be used while the
    // row is current.
    const void* blob = row.GetBlob(column);
    if (!blob || row.GetBytes(column) < ShopItemDefaults::kKeyBytes) return nullptr;
    return static_cast<const u8*>(blob);
}

// A key without its counter is no key the store can use: both or neither.
void KeyPair(const SqlStatement& row, int keyColumn, int counterColumn, const u8*& key, const u8*& counter) {
    key = KeyBlob(row, keyColumn);
    counter = KeyBlob(row, counterColumn);
    // A full key beside a short or null counter therefore gives two nulls, and callers need to
    // test only one of them.
    if (!key || !counter) key = counter = nullptr;
}

}  // namespace

// The classes register with the shop unit (shop/shop_registrations.cpp).

// ---------------------------------------------------------------- columns

i32 ShopItemColumns::Int(const SqlStatement& row, int column) { return row.GetInt(column); }

// For values that may not fit 32 bits, such as a track's length in milliseconds.
i64 ShopItemColumns::Int64(const SqlStatement& row, int column) { return row.GetInt64(column); }

// Only exactly 1 is true; 0, 2 and -1 are false. The 64-bit read matters for large values:
// 4294967297 cut to 32 bits would look like 1.
bool ShopItemColumns::Flag(const SqlStatement& row, int column) { return row.GetInt64(column) == 1; }

void ShopItemColumns::Text(const SqlStatement& row, int column, CString& out) {
    const char* text = row.GetText(column);
    // A null column becomes an empty text. The target is overwritten either way, so an item that
    // is filled again keeps no old text.
    out.Assign(text ? text : "");
}

void ShopItemColumns::Content(const SqlStatement& row, int keyColumn, int counterColumn, u32 kind, i32 index,
                              ContentHandle& out) {
    const u8* key = nullptr;
    const u8* counter = nullptr;
    KeyPair(row, keyColumn, counterColumn, key, counter);
    // Kind and index are set even when the pair is null, so content without keys can still be
    // identified.
    out.Set(kind, index, key, counter, nullptr);
}

// Splits a comma-separated list and keeps the ids that are not 0: "12,0,7" gives 12 and 7. The
// list is cleared first, so null text leaves it empty and does not keep earlier ids.
void ShopItemColumns::ParseGenreIds(const char* text, ShopGenreIds& out) {
    out.Clear();
    if (!text) return;
    for (const char* piece = text;;) {
        const char* comma = std::strchr(piece, ',');
        // The last piece has no comma after it and runs to the end of the text. An empty piece has
        // length 0, parses as 0 and is dropped, so "3,,5" gives 3 and 5.
        const size_t length = comma ? size_t(comma - piece) : std::strlen(piece);
        CFixedString<100> token;
        // The copy ends the piece with a terminator for strtoull; 99 characters and the terminator
        // fill the token.
        token.Assign(piece, u32(length < 99 ? length : 99));
        // Parsing skips leading blanks and stops at the first character that is not a digit, so "
        // 7" gives 7 and a word gives 0.
        const u32 id = u32(std::strtoull(token.c_str(), nullptr, 10));
        if (id != 0) out.PushBack(id);
        if (!comma) break;
        piece = comma + 1;
    }
}

// ---------------------------------------------------------------- base

CSqlShopItemBase::~CSqlShopItemBase() { m_content.Release(); }

// An item class that does not override one of these getters still gives its callers a valid
// reference to an empty text.
const ShopItemName& CSqlShopItemBase::GetName() const { return EmptyName(); }
const ShopItemText& CSqlShopItemBase::GetDescription() const { return EmptyText(); }
const ShopItemText& CSqlShopItemBase::GetPromoText() const { return EmptyText(); }
const ShopItemName& CSqlShopItemBase::GetPlatformProductId() const { return EmptyName(); }

// ---------------------------------------------------------------- readers

using namespace ShopItemColumns;

// Maps the kind stored in the row, 1 to 4, to the item type. Any other number gives
// ESHOPITEM_INVALID, but the item is still created, so users of the item have to check its type.
EShopItem CShopItemGuitarModifier::TypeOfKind(i32 kind) {
    switch (kind) {
        case 1:
            return ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION;
        case 2:
            return ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE;
        case 3:
            return ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER;
        case 4:
            return ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER;
        default:
            return ESHOPITEM_INVALID;
    }
}

// Shared by both ways of creating the item, so the heap and the in-place version cannot drift
// apart in their columns.
void CShopItemGuitarModifier::Read(SqlStatement& row) {
    m_iShopItemId = Int(row, 0);
    m_iShopProductId = Int(row, 1);
    m_iShopCoinsSkuId = Int(row, 2);
    m_iCoinsPrice = Int(row, 3);
    m_eShopItemType = TypeOfKind(Int(row, 4));
    Text(row, 5, m_name);
    Text(row, 6, m_description);
    m_iRequiredItemId = Int(row, 7);
    m_iQuantity = Int(row, 8);
}

CShopItemGuitarModifier* CShopItemGuitarModifier::CreateFromRow(SqlStatement& row) {
    CShopItemGuitarModifier* item = NewItem<CShopItemGuitarModifier>();
    item->Read(row);
    return item;
}

// Builds the item in memory the caller provides, which must be large enough and aligned for the
// class. An object already there is not destroyed first, and the result must be ended by a
// destructor call, not by delete.
CShopItemGuitarModifier* CShopItemGuitarModifier::ReadRowInPlace(SqlStatement& row, void* storage) {
    if (!storage) return nullptr;
    CShopItemGuitarModifier* item = new (storage) CShopItemGuitarModifier();
    item->Read(row);
    return item;
}

CShopItemVantaCashPack::CShopItemVantaCashPack(i32 firstPartySkuId, i32 packSize, const ShopItemName& name,
                                               const ShopItemText& description, const ShopItemText& promoText,
                                               EShopItem type, i32 productId, const SShopPlatformIds& platform,
                                               i32 maxQuantity)
    : m_iShopFirstPartySkuId(firstPartySkuId),
      m_iPackSize(packSize),
      m_name(name),
      m_description(description),
      m_promoText(promoText),
      m_eShopItemType(type),
      m_platform(platform),
      m_iShopProductId(productId),
      m_iMaxQuantity(maxQuantity) {}

CShopItemVantaCashPack* CShopItemVantaCashPack::CreateFromRow(SqlStatement& row) {
    ShopItemName name;
    ShopItemText description, promoText;
    Text(row, 2, name);
    Text(row, 3, description);
    Text(row, 4, promoText);
    SShopPlatformIds platform;
    // Column 11, the shop product id, lies between the platform columns, hence the jump from 10 to
    // 12.
    ReadPlatformIds(row, {5, 6, 7, 8, 9, 10, 12, 13, 14}, platform);
    // The constructor takes the values in its own order, not the row's: column 11 goes in after
    // the type, and column 15, the maximum quantity, comes last.
    return new CShopItemVantaCashPack(Int(row, 0), Int(row, 1), name, description, promoText,
                                      ESHOPITEM_VANTACASH_PACK, Int(row, 11), platform, Int(row, 15));
}

CShopItemVantaPowerPack* CShopItemVantaPowerPack::CreateFromRow(SqlStatement& row) {
    CShopItemVantaPowerPack* item = NewItem<CShopItemVantaPowerPack>();
    item->m_iShopItemId = Int(row, 0);
    item->m_iShopProductId = Int(row, 1);
    item->m_iShopCoinsSkuId = Int(row, 2);
    item->m_iCoinsPrice = Int(row, 3);
    item->m_iPackSize = Int(row, 4);
    item->m_bIsPurchasable = Flag(row, 5);
    Text(row, 6, item->m_name);
    Text(row, 7, item->m_description);
    Text(row, 8, item->m_promoText);
    // A pack uses the same content kind as a single vanta power, indexed by its own shop item id.
    // That id must therefore be read first; otherwise the handle would be set with the item's
    // default.
    Content(row, 9, 10, ShopItemDefaults::kContentVantaPower, item->m_iShopItemId, item->m_content);
    item->m_iMaxQuantity = Int(row, 11);
    item->m_iUnlockAtLevel = Int(row, 12);
    item->m_bIsConsumable = Flag(row, 13);
    item->m_iDataAssetRevision = Int(row, 14);
    item->m_iIconImageRevision = Int(row, 15);
    item->m_iQuantity = Int(row, 16);
    item->m_eShopItemType = ESHOPITEM_VANTAPOWERPACK;
    return item;
}

namespace {

// Columns 0 to 11 of player cards and highways.
template <class Item>
void ReadCardColumns(SqlStatement& row, Item& item) {
    // Both classes need members of these names, as the template reads them directly. A change to
    // these twelve columns has to be made in both queries.
    item.m_iShopItemId = Int(row, 0);
    item.m_iShopProductId = Int(row, 1);
    item.m_iShopVantaCashSkuId = Int(row, 2);
    item.m_iShopCoinsSkuId = Int(row, 3);
    item.m_iUnlockAtLevel = Int(row, 4);
    item.m_iVantaCashPrice = Int(row, 5);
    item.m_iCoinsPrice = Int(row, 6);
    item.m_bIsEarlyAccess = Flag(row, 7);
    item.m_bIsPurchasable = Flag(row, 8);
    Text(row, 9, item.m_name);
    Text(row, 10, item.m_description);
    Text(row, 11, item.m_promoText);
}

}  // namespace

CShopItemPlayerCard* CShopItemPlayerCard::CreateFromRow(SqlStatement& row) {
    CShopItemPlayerCard* item = NewItem<CShopItemPlayerCard>();
    ReadCardColumns(row, *item);
    item->m_iSmallImageRevision = Int(row, 12);
    item->m_iMediumImageRevision = Int(row, 13);
    // Cards have two image revisions, so the key pair stands in columns 14 and 15. The index is
    // the shop item id that ReadCardColumns has already read.
    Content(row, 14, 15, ShopItemDefaults::kContentPlayerCard, item->m_iShopItemId, item->m_content);
    item->m_iQuantity = Int(row, 16);
    item->m_eShopItemType = ESHOPITEM_PLAYERCARD;
    return item;
}

CShopItemHighway* CShopItemHighway::CreateFromRow(SqlStatement& row) {
    CShopItemHighway* item = NewItem<CShopItemHighway>();
    ReadCardColumns(row, *item);
    item->m_iSmallImageRevision = Int(row, 12);
    item->m_iMediumImageRevision = Int(row, 13);
    item->m_iLargeImageRevision = Int(row, 14);
    // The large image revision in column 14 moves the key pair and all that follows one place
    // further than in a player card.
    Content(row, 15, 16, ShopItemDefaults::kContentHighway, item->m_iShopItemId, item->m_content);
    item->m_iDataAssetRevision = Int(row, 17);
    item->m_iQuantity = Int(row, 18);
    item->m_eShopItemType = ESHOPITEM_HIGHWAY;
    return item;
}

CShopItemPlayTokenPack* CShopItemPlayTokenPack::CreateFromRow(SqlStatement& row) {
    CShopItemPlayTokenPack* item = NewItem<CShopItemPlayTokenPack>();
    // This row brings no shop item id, so the product id is column 0 and the later numbers differ
    // from those of cards and highways. It has no key columns either, so no content is set here.
    item->m_iShopProductId = Int(row, 0);
    item->m_iShopVantaCashSkuId = Int(row, 1);
    item->m_iShopCoinsSkuId = Int(row, 2);
    item->m_iUnlockAtLevel = Int(row, 3);
    item->m_iVantaCashPrice = Int(row, 4);
    item->m_iCoinsPrice = Int(row, 5);
    item->m_iPackSize = Int(row, 6);
    item->m_bIsPurchasable = Flag(row, 7);
    Text(row, 8, item->m_name);
    Text(row, 9, item->m_description);
    Text(row, 10, item->m_promoText);
    item->m_iMaxQuantity = Int(row, 11);
    item->m_eShopItemType = ESHOPITEM_PLAYTOKENS_PACK;
    return item;
}

CShopItemPlayPass::CShopItemPlayPass(i32 productId, i32 firstPartySkuId, i32 durationInSeconds,
                                     const ShopItemName& name, const ShopItemText& description,
                                     const ShopItemText& promoText, EShopItem type,
                                     const SPlayPassPlatformIds& platform, const u8* encryptionKey, const u8* encryptionCounter)
    : m_iShopProductId(productId),
      m_iShopFirstPartySkuId(firstPartySkuId),
      m_iDurationInSeconds(durationInSeconds),
      m_name(name),
      m_description(description),
      m_promoText(promoText),
      m_eShopItemType(type),
      m_platform(platform) {
    // The index is the product id, because a pass row has no shop item id. Null key pointers are
    // passed on as they are.
    m_content.Set(ShopItemDefaults::kContentPlayPass, productId, encryptionKey, encryptionCounter, nullptr);
}

CShopItemPlayPass* CShopItemPlayPass::CreateFromRow(SqlStatement& row) {
    ShopItemName name;
    ShopItemText description, promoText;
    Text(row, 2, name);
    Text(row, 3, description);
    Text(row, 4, promoText);
    SPlayPassPlatformIds platform;
    // Columns 11 to 13 hold the product id and the key pair, so the last three platform texts
    // start at 14.
    ReadPlatformIds(row, {5, 6, 7, 8, 9, 10, 14, 15, 16}, platform);
    const u8* key = nullptr;
    const u8* counter = nullptr;
    // Reads the pair without a handle, since the item that will own the content does not exist
    // yet; the constructor sets it.
    KeyPair(row, 12, 13, key, counter);
    // The product id comes from column 11 but is the first argument, ahead of the SKU id in column
    // 0 and the duration in column 1. All three are i32, so the compiler would not notice a swap.
    return new CShopItemPlayPass(Int(row, 11), Int(row, 0), Int(row, 1), name, description, promoText,
                                 ESHOPITEM_PLAYPASS, platform, key, counter);
}

CShopItemTrack::CShopItemTrack(i32 shopItemId, i32 productId, i32 vantaCashSkuId, i32 trackId, i32 unlockAtLevel,
                               i32 vantaCashPrice, bool isEarlyAccess, bool isPurchasable,
                               const ShopItemText& promoText, const ShopTrackText& artist, const ShopTrackText& title,
                               i32 intensity, CTimeValue length, EShopItem type, f32 previewStartTime,
                               i32 audioRevision, i32 videoRevision, i32 markupRevision, i32 coverImageRevision,
                               i32 leaderboardId, i32 quantity, i32 releaseYear, const ShopGenreIds& genreIds,
                               i32 masterGenreId, i64 releasedToCatalogue, const u8* encryptionKey,
                               const u8* encryptionCounter)
    : m_iShopItemId(shopItemId),
      m_iShopProductId(productId),
      m_iShopVantaCashSkuId(vantaCashSkuId),
      m_iTrackId(trackId),
      m_iUnlockAtLevel(unlockAtLevel),
      m_iVantaCashPrice(vantaCashPrice),
      m_iIntensity(intensity),
      m_bIsEarlyAccess(isEarlyAccess),
      m_bIsPurchasable(isPurchasable),
      m_promoText(promoText),
      m_artist(artist),
      m_title(title),
      m_length(length),
      m_eShopItemType(type),
      m_fPreviewStartTime(previewStartTime),
      m_iAudioRevision(audioRevision),
      m_iVideoRevision(videoRevision),
      m_iMarkupRevision(markupRevision),
      m_iCoverImageRevision(coverImageRevision),
      m_iLeaderboardId(leaderboardId),
      m_iQuantity(quantity),
      m_iReleaseYear(releaseYear),
      m_iMasterGenreId(masterGenreId),
      m_iReleasedToCatalogue(releasedToCatalogue) {
    // Copies the ids into the item's own list, because the list passed in may live on the
    // temporary heap and is released soon after. If the reservation fails, the item simply has no
    // genres.
    if (m_genreIds.Reserve(genreIds.Count()))
        for (u32 id : genreIds) m_genreIds.PushBack(id);
    // Content is indexed by the track id here, not by the shop item id as for cards and highways.
    m_content.Set(ShopItemDefaults::kContentTrack, trackId, encryptionKey, encryptionCounter, nullptr);
}

// Frees only the genre list; the content handle is released by the base destructor, which runs
// after this one.
CShopItemTrack::~CShopItemTrack() { m_genreIds.Release(); }

CShopItemTrack* CShopItemTrack::CreateFromRow(SqlStatement& row) {
    ShopItemText promoText;
    ShopTrackText artist, title;
    Text(row, 8, promoText);
    Text(row, 9, artist);
    Text(row, 10, title);
    const u8* key = nullptr;
    const u8* counter = nullptr;
    KeyPair(row, 13, 14, key, counter);
    // A short-lived list for parsing only; it must last until the constructor has copied the ids.
    ShopGenreIds genres(TemporaryHeap());
    genres.Reserve(3);
    // A null column gives an empty list, so a track without genres is still created.
    ParseGenreIds(row.GetText(22), genres);
    // The arguments follow the constructor, not the row: column 25, the quantity, stands before
    // column 21, the release year. Many neighbours are i32, so a wrong order would compile. Column
    // 15 is divided by 1000 for the preview start, so 12500 becomes 12.5, while column 12 goes in
    // as milliseconds.
    CShopItemTrack* item = new CShopItemTrack(
        Int(row, 0), Int(row, 1), Int(row, 2), Int(row, 3), Int(row, 4), Int(row, 5), Flag(row, 6), Flag(row, 7),
        promoText, artist, title, Int(row, 11), CTimeValue::FromMs(Int64(row, 12)), ESHOPITEM_TRACK,
        f32(row.GetFloat(15) / 1000.0), Int(row, 16), Int(row, 17), Int(row, 18), Int(row, 19), Int(row, 20),
        Int(row, 25), Int(row, 21), genres, Int(row, 23), Int64(row, 24), key, counter);
    // Comes after the constructor, which read the list; the item keeps its own copy.
    genres.Release();
    return item;
}
