/*
 * Moves packed skill models between memory and online user storage through the shared
 * OnlineFileTransferHelper. The reader, the writer and each store slot own a byte buffer, fill in
 * a helper entry with path, buffer and completion delegate, and mark themselves running before the
 * transfer starts. The helper's entries therefore point into these objects, and each destructor
 * withdraws its own entries first. Entries are recognised by path and buffer address together.
 * Downloads use a buffer one byte larger than a record, and a transfer of any other length than a
 * record is rejected.
 */
#include "multiplayer/zeruzevuras/zeruzevura_profile.h"

#include "game/game.h"
#include "game/rules/player_entries.h"
#include "online/users/online_user_service.h"

#include <cstring>

namespace {

CFixedString<260> ProfilePath(const char* prefix, u64 userId, bool upload) {
    const CFixedString<512> full = ZeruzevuraModel::ProfilePath(prefix, userId, upload);
    CFixedString<260> path;
    path.Assign(full.c_str());
    // Storage paths use forward slashes only.
    char text[260];
    // strncpy writes no terminator when the source fills the count, so the last byte is set by
    // hand; at most 259 characters survive.
    std::strncpy(text, path.c_str(), sizeof text - 1);
    text[sizeof text - 1] = '\0';
    for (char* c = text; *c; ++c)
        if (*c == '\\') *c = '/';
    path.Assign(text);
    return path;
}

// The added entry is taken to be the last one, and the pointer leads into the helper's own list.
// Callers fill and start it at once, since a later removal can shift the entries. Null means the
// helper refused the request.
FileTransferRequest* HandOver(OnlineFileTransferHelper& helper) {
    if (!helper.AddRequest(FileTransferRequest())) return nullptr;
    return &helper.GetEntry(helper.GetCount() - 1);
}

}  // namespace

// ------------------------------------------------------------------ profile

CZeruzevuraProfile::ELoad CZeruzevuraProfile::Load(const u8* data, u64 size, SZeruzevuraSkillModel& out) {
    // The size is tested before Unpack touches the bytes. By the time the version is tested the
    // model has been overwritten, so kOtherVersion hands back a filled model that the caller must
    // not use as current.
    if (!data || size != kBytes || !out.Unpack(data, kBytes)) return kWrongSize;
    return out.IsValid() ? kLoaded : kOtherVersion;
}

CFixedString<260> CZeruzevuraProfile::ReadPath(const char* prefix, u64 userId) {
    return ProfilePath(prefix, userId, false);
}

CFixedString<260> CZeruzevuraProfile::WritePath(const char* prefix, u64 userId) {
    return ProfilePath(prefix, userId, true);
}

// The tracker's kFailedCodes lists the same five values; a change to one has to be made in the
// other.
bool CZeruzevuraProfile::IsFailedTransfer(u32 code) {
    return code == 2 || code == 3 || code == 5 || code == 7 || code == 9;
}

bool CZeruzevuraProfile::IsOwnerId(u64 userId) {
    return userId != CCorventUserID::kNull && userId != CCorventUserID::kInvalid;
}

namespace ZeruzevuraTransfers {
// The path alone is not enough: two store slots may be downloading the same file, and only the
// buffer address tells their entries apart.
u32 CancelMatching(const char* path, const void* buffer) {
    OnlineFileTransferHelper* helper = OnlineFileTransferHelper::Find();
    if (!helper || !path) return 0;
    u32 dropped = 0;
    // The index moves on only past an entry that stays. After a removal the next entry sits at the
    // same index: with matches at 1 and 2, i remains 1 for both and the result is 2.
    for (u32 i = 0; i < helper->GetCount();) {
        FileTransferRequest& e = helper->GetEntry(i);
        if (std::strcmp(e.m_szPath.c_str(), path) != 0 || e.m_tBuffer.pData != buffer) {
            ++i;
            continue;
        }
        // Only an entry between kChecking and kWriting has a file request at work. It is cancelled
        // before RemoveAt, after which e no longer refers to this entry.
        if (e.m_pRequest && e.m_uState >= FileTransferRequest::kChecking &&
            e.m_uState <= FileTransferRequest::kWriting)
            e.m_pRequest->Cancel();
        helper->RemoveAt(i);
        ++dropped;
    }
    return dropped;
}
}  // namespace ZeruzevuraTransfers

// ------------------------------------------------------------------- reader

CZeruzevuraProfileReader::CZeruzevuraProfileReader(const char* prefix, u64 userId)
    : m_szPrefix(prefix ? prefix : ""), m_uUserId(userId), m_pBuffer(new u8[kBufferBytes]) {
    m_tBuffer.pData = m_pBuffer.get();
    m_tBuffer.uSize = kBufferBytes;
}

// A running entry holds this reader's address and its buffer's, so it must be gone before either
// is freed.
CZeruzevuraProfileReader::~CZeruzevuraProfileReader() { Cancel(); }

// A refusal for a missing owner, a running read or a null destination changes nothing, so Poll
// still gives the previous result. The destination must stay valid until the read ends or is
// cancelled, because OnDone writes to it.
u32 CZeruzevuraProfileReader::Read(SZeruzevuraSkillModel* destination) {
    if (!CZeruzevuraProfile::IsOwnerId(m_uUserId) || m_bBusy || !destination) return 0;
    m_szPath = CZeruzevuraProfile::ReadPath(m_szPrefix.c_str(), m_uUserId);
    m_pDestination = destination;
    OnlineFileTransferHelper* helper = OnlineFileTransferHelper::Find();
    FileTransferRequest* entry = helper ? HandOver(*helper) : nullptr;
    if (!entry) {
        // Nothing will ever answer: the read ends here, failed, rather than
        // leave the reader busy for good.
        m_uResult = FILE_FAILED;
        return helper ? OnlineFileTransferHelper::kCapacity : 0;
    }
    entry->m_uCaller = kCallerWord;
    entry->m_szPath = m_szPath;
    entry->m_tBuffer = m_tBuffer;
    entry->m_tDone = FileTransferDelegate(this, &CZeruzevuraProfileReader::OnDone);
    // Set before the start so that an answer arriving within StartCheck can clear it; set
    // afterwards, it would leave the reader busy for good.
    m_bBusy = true;
    OnlineFileTransferHelper::StartCheck(*entry);
    return 1;
}

void CZeruzevuraProfileReader::OnDone(u32 status, u64 transferred) {
    m_bBusy = false;
    // A file longer than a profile fills the spare byte, so transferred is kBytes + 1 and the read
    // fails. A whole record of another version still ends as FILE_OK; whoever uses the model has
    // to check its version, as the tracker's CheckProfile does.
    if (status == FILE_OK && m_pDestination) {
        // Only a whole record replaces the destination; a short or long
        // file is a failed read.
        if (transferred != CZeruzevuraProfile::kBytes ||
            CZeruzevuraProfile::Load(m_pBuffer.get(), transferred, *m_pDestination) == CZeruzevuraProfile::kWrongSize)
            status = FILE_READ_FAILED;
    }
    m_uResult = status;
}

// Ended means no read is running, so a reader that was never started also answers 1, with code 0.
u32 CZeruzevuraProfileReader::Poll(u32& code) const {
    code = m_uResult;
    return m_bBusy ? 0u : 1u;
}

// With no read running the last result is kept and not turned into FILE_CANCELLED.
void CZeruzevuraProfileReader::Cancel() {
    if (!m_bBusy) return;
    ZeruzevuraTransfers::CancelMatching(m_szPath.c_str(), m_tBuffer.pData);
    m_bBusy = false;
    m_uResult = FILE_CANCELLED;
}

// ------------------------------------------------------------------- writer

CZeruzevuraProfileWriter::CZeruzevuraProfileWriter(const char* prefix) : m_szPrefix(prefix ? prefix : "") {
    m_tBuffer.pData = m_aBytes;
    m_tBuffer.uSize = sizeof m_aBytes;
}

CZeruzevuraProfileWriter::~CZeruzevuraProfileWriter() { Cancel(); }

u32 CZeruzevuraProfileWriter::Write(const SZeruzevuraSkillModel& profile) {
    // Looked up at each use: the service may come and go with the session.
    const OnlineUserService* users = OnlineUserService::Find();
    const CGame* game = CGame::GetInstance();
    if (!users || !game || !game->HasPrimaryUser()) return 0;
    return WriteAs(profile, users->GetUserID(game->GetPrimaryUserHandle()));
}

u32 CZeruzevuraProfileWriter::WriteAs(const SZeruzevuraSkillModel& profile, u64 userId) {
    // The busy test also protects m_aBytes, which the running upload still reads and Pack would
    // overwrite. The test for a full helper comes before HandOver, whose entry is used below
    // without a null check.
    if (!CZeruzevuraProfile::IsOwnerId(userId) || m_bBusy) return 0;
    OnlineFileTransferHelper* helper = OnlineFileTransferHelper::Find();
    if (!helper || helper->IsFull()) return 0;
    profile.Pack(m_aBytes);
    m_szPath = CZeruzevuraProfile::WritePath(m_szPrefix.c_str(), userId);
    FileTransferRequest* entry = HandOver(*helper);
    entry->m_uCaller = kCallerWord;
    entry->m_szPath = m_szPath;
    entry->m_tBuffer = m_tBuffer;
    entry->m_tDone = FileTransferDelegate(this, &CZeruzevuraProfileWriter::OnDone);
    m_bBusy = true;
    OnlineFileTransferHelper::StartWrite(*entry);
    return 1;
}

void CZeruzevuraProfileWriter::OnDone(u32 status, u64) {
    m_bBusy = false;
    m_uStatus = status;
}

// Unlike the reader's Cancel this records no status: GetLastStatus goes on giving the outcome of
// the last upload that ended by itself.
void CZeruzevuraProfileWriter::Cancel() {
    if (m_bBusy) ZeruzevuraTransfers::CancelMatching(m_szPath.c_str(), m_tBuffer.pData);
    m_bBusy = false;
}

// -------------------------------------------------------------------- store

CZeruzevuraProfileStore::~CZeruzevuraProfileStore() {
    // Running entries point at slots inside this object, so they are withdrawn before the slots
    // vanish.
    for (SSlot& s : m_aSlots) Drop(s);
}

// Does not reserve the slot. It stays kFree until Hand has an entry for it, so a failed Hand needs
// no clean-up.
CZeruzevuraProfileStore::SSlot* CZeruzevuraProfileStore::Take() {
    for (SSlot& s : m_aSlots)
        if (s.m_eState == SSlot::kFree) return &s;
    return nullptr;
}

// Free slots are skipped because they keep the handle of their last transfer.
CZeruzevuraProfileStore::SSlot* CZeruzevuraProfileStore::Find(u32 handle) {
    for (SSlot& s : m_aSlots)
        if (s.m_eState != SSlot::kFree && s.m_uHandle == handle) return &s;
    return nullptr;
}

bool CZeruzevuraProfileStore::Hand(SSlot& slot, const char* path, u64 size, bool upload) {
    OnlineFileTransferHelper* helper = OnlineFileTransferHelper::Find();
    FileTransferRequest* entry = helper ? HandOver(*helper) : nullptr;
    if (!entry) return false;
    slot.m_pOwner = this;
    slot.m_szPath.Assign(path);
    // State, handle and counters are set before the start below, since OnDone reads the state to
    // tell an upload from a download and may run within the start.
    slot.m_eState = upload ? SSlot::kUploading : SSlot::kDownloading;
    slot.m_uHandle = m_uNextHandle++;
    // 0 is StartDownload's sign of failure and must not be handed out: after handle 0xFFFFFFFF the
    // counter wraps to 0 and is moved on to 1.
    if (m_uNextHandle == 0) m_uNextHandle = 1;
    slot.m_uStatus = 0;
    slot.m_uMoved = 0;
    entry->m_szPath = slot.m_szPath;
    entry->m_tBuffer = SFileBuffer{slot.m_aBytes, size};
    entry->m_tDone = FileTransferDelegate(&slot, &SSlot::OnDone);
    if (upload)
        OnlineFileTransferHelper::StartWrite(*entry);
    else
        OnlineFileTransferHelper::StartCheck(*entry);
    return true;
}

void CZeruzevuraProfileStore::Drop(SSlot& slot) {
    if (slot.m_eState == SSlot::kDownloading || slot.m_eState == SSlot::kUploading)
        ZeruzevuraTransfers::CancelMatching(slot.m_szPath.c_str(), slot.m_aBytes);
    slot.m_eState = SSlot::kFree;
}

void CZeruzevuraProfileStore::SSlot::OnDone(u32 status, u64 transferred) {
    m_uStatus = status;
    m_uMoved = transferred;
    // An upload has nobody to poll it.
    m_eState = m_eState == kUploading ? kFree : kEnded;
}

// The handle has to be polled to its end: a finished download keeps its slot until Poll collects
// it, and with every slot taken new transfers are refused.
u32 CZeruzevuraProfileStore::StartDownload(const char* path) {
    SSlot* slot = path ? Take() : nullptr;
    if (!slot || !Hand(*slot, path, CZeruzevuraProfileReader::kBufferBytes, false)) return 0;
    return slot->m_uHandle;
}

// The result can be collected once. The first call that finds the download ended frees the slot,
// and the same handle then gives kFailed. On failure bytes is left untouched.
u32 CZeruzevuraProfileStore::Poll(u32 handle, std::string& bytes) {
    SSlot* slot = Find(handle);
    if (!slot || slot->m_eState == SSlot::kUploading) return kFailed;
    if (slot->m_eState == SSlot::kDownloading) return kPending;
    const bool whole = slot->m_uStatus == FILE_OK && slot->m_uMoved == CZeruzevuraProfile::kBytes;
    if (whole) bytes.assign(reinterpret_cast<const char*>(slot->m_aBytes), CZeruzevuraProfile::kBytes);
    slot->m_eState = SSlot::kFree;
    return whole ? kDone : kFailed;
}

bool CZeruzevuraProfileStore::Upload(const char* path, const std::string& bytes) {
    // The exact size also bounds the copy below, as a slot's buffer is one byte larger than a
    // record.
    if (!path || bytes.size() != CZeruzevuraProfile::kBytes) return false;
    SSlot* slot = Take();
    if (!slot) return false;
    // Copied before Hand because the write may begin reading the buffer at once.
    std::memcpy(slot->m_aBytes, bytes.data(), bytes.size());
    return Hand(*slot, path, bytes.size(), true);
}

// Downloads that ended but were not polled are left out although they hold a slot, so 0 does not
// mean that every slot is free.
u32 CZeruzevuraProfileStore::GetActiveCount() const {
    u32 n = 0;
    for (const SSlot& s : m_aSlots) n += s.m_eState == SSlot::kDownloading || s.m_eState == SSlot::kUploading;
    return n;
}
