#include "storage/sql/database.h"

#include "core/memory/heap_manager.h"
#include "storage/sql/sql_system.h"

namespace {
// The worker (its ring, statement cache and thread) lives on the SQL
// layer's heap, when it has one.
SQLWorker* MakeWorker() {
    CScopedThreadHeap onSqlHeap(SqlSystem::GetHeap());
    return new SQLWorker;
}
}  // namespace

CDatabase::CDatabase() : m_pWorker(MakeWorker()) {
    m_tHead.pNext = &m_tTail;
    m_tTail.pPrev = &m_tHead;
}

CDatabase::~CDatabase() {
    ClearPending();
    delete m_pWorker;
    while (SNode* n = m_pSpare) {
        m_pSpare = n->pNext;
        delete n;
    }
}

void CDatabase::Track(const Pointer<CSqlJobResult>& result, u32 kind) {
    CScopedLock hold(m_tLock);
    SNode* node = m_pSpare;
    if (node) {
        m_pSpare = node->pNext;
        --m_uSpareCount;
        node->uState = 0;
    } else {
        node = new SNode;
    }
    node->tResult = result;
    node->uKind = kind;
    node->pPrev = m_tTail.pPrev;
    node->pNext = &m_tTail;
    m_tTail.pPrev->pNext = node;
    m_tTail.pPrev = node;
    ++m_uNodeCount;
}

void CDatabase::Unlink(SNode* node) {
    node->pPrev->pNext = node->pNext;
    node->pNext->pPrev = node->pPrev;
    --m_uNodeCount;
    node->tResult.Reset();
    if (m_uSpareCount < kMaxSpareNodes) {
        node->pNext = m_pSpare;
        m_pSpare = node;
        ++m_uSpareCount;
    } else {
        delete node;
    }
}

void CDatabase::OpenWithPath(const CFixedString<260>& path, int flags, CString* errorOut) {
    m_tPath = path;
    Open(m_tPath.c_str(), flags, errorOut);
}

void CDatabase::Open(const char* path, int flags, CString* errorOut) {
    if (m_bOpen) return;
    // An open the full ring refused leaves the database closed, to be asked
    // again; read as open, no open would ever run.
    if (TrackQueued(m_pWorker->PushOpen(path, flags, errorOut), JOB_OPEN)) m_bOpen = 1;
}

u32 CDatabase::Close() {
    if (!m_bOpen) return 0;
    const Pointer<CSqlJobResult> close = m_pWorker->PushClose();
    // A close the full ring refused leaves the connection open: it stays
    // open here too, and the caller hears so.
    if (close->GetState() == CSqlJobResult::STATE_DROPPED) return 1;
    ClearPending();
    m_bOpen = 0;
    m_bReady = 0;
    Track(close, JOB_CLOSE);
    return 0;
}

bool CDatabase::QueueQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row, const SqlDoneCallback& done) {
    // A whole query is one job in one slot, its statement prepared once per
    // text on the worker: a full ring refuses the query whole.
    const Pointer<CSqlJobResult> result = m_pWorker->PushQuery(text, bind, row, done);
    if (result->GetState() == CSqlJobResult::STATE_DROPPED) return false;
    Track(result, JOB_STEP);
    return true;
}

bool CDatabase::TrackQueued(const Pointer<CSqlJobResult>& result, u32 kind) {
    // A job the full ring refused never runs: its caller must hear so.
    if (result->GetState() == CSqlJobResult::STATE_DROPPED) return false;
    Track(result, kind);
    return true;
}

bool CDatabase::QueuePrepare(SqlStatement* statement, const char* text) {
    return TrackQueued(m_pWorker->PushPrepare(statement, text), JOB_PREPARE);
}

u32 CDatabase::QueueCallback(SqlStatement* statement, const SqlCallback& callback) {
    if (!callback.IsBound()) return 1;
    return TrackQueued(m_pWorker->PushCallback(statement, callback), JOB_CALLBACK) ? 0 : 2;
}

bool CDatabase::QueueStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done) {
    return TrackQueued(m_pWorker->PushStep(statement, row, done), JOB_STEP);
}

int CDatabase::ReleaseRequest(SqlStatement* statement) {
    delete statement;
    return 0;
}

void CDatabase::Update() {
    Delegate<void()> onClosed;
    m_tLock.Lock();
    SNode* node = m_tHead.pNext;
    while (node != &m_tTail) {
        SNode* next = node->pNext;
        if (node->tResult) {
            node->uState = node->tResult->GetState();
            if (node->uState == CSqlJobResult::STATE_RAN || node->uState == CSqlJobResult::STATE_DROPPED)
                node->tResult.Reset();
        }
        if (node->uState == CSqlJobResult::STATE_DROPPED) {
            Unlink(node);
        } else if (node->uState == CSqlJobResult::STATE_RAN) {
            if (node->uKind == JOB_CLOSE && m_tOnClosed.IsBound()) {
                onClosed = m_tOnClosed;
                m_tOnClosed.Reset();
            }
            Unlink(node);
        }
        node = next;
    }
    m_tLock.Unlock();
    // Called outside the lock: the owner may queue from it, and queuing takes
    // the worker's lock before this one.
    if (onClosed.IsBound()) onClosed();
}

void CDatabase::ClearPending() {
    CScopedLock hold(m_tLock);
    SNode* node = m_tHead.pNext;
    while (node != &m_tTail) {
        SNode* next = node->pNext;
        Unlink(node);
        node = next;
    }
}
