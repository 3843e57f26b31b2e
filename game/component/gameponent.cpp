/*
 * Keeps the input and output data lists of a gameponent and posts its output as named events.
 * Initialise gives both streams their heap and empty slots, after which a derived class adds its
 * own data objects by pointer. PublishOutputData walks the output stream and has each entry post
 * itself under its publish name, and a receiving data object copies the values only if the payload
 * is of its own type. Cloning copies the pointer lists first, then redirects them to the new
 * object's data.
 */
#include "game/component/gameponent.h"

#include "core/event/event_manager.h"
#include "game/component/component_fields.h"

#include <cstring>
#include <new>

namespace Gameponent {
void CopyName(char* out, const char* text, u32 limit) { ComponentFields::CopyText(out, text, limit); }
}  // namespace Gameponent

namespace {
// The payload of a publish post as the data class it claims to be.
template <typename T>
const T* PayloadOf(uptr payload) {
    // The payload must be zero or the address of an IObject, since its type info is read before
    // the type is known. Zero and unrelated types both give null, which receivers take as nothing
    // to copy.
    const IObject* o = reinterpret_cast<const IObject*>(payload);
    const CTypeInfo* type = o ? o->GetTypeInfo() : nullptr;
    // A payload of exactly the class needs no walk up its parents.
    if (!type || (type != &T::s_TypeInfo && !IsKindOf(type, T::s_TypeInfo.NameHash()))) return nullptr;
    return static_cast<const T*>(o);
}
}  // namespace

// ------------------------------------------------------------- data objects

void CGameponent_Data::Receive(u32, u32, u32, uptr) {}

CGameponent_Data* CGameponent_Data::Clone() const {
    auto* copy = new CGameponent_Data();
    // A clone may carry all 60 bytes the field holds.
    Gameponent::CopyName(copy->m_szPublishName, m_szPublishName, kNameCapacity);
    // The hash is copied along with the text, so it need not be computed again.
    copy->m_publishHash = m_publishHash;
    return copy;
}

void CGameponent_Data::SetPublishName(const char* name) {
    Gameponent::CopyName(m_szPublishName, name, kNameCapacity);
    // Hashes the stored text rather than the argument, so name and hash agree even if the copy was
    // cut to the capacity.
    m_publishHash = HashName(m_szPublishName);
}

void CGameponent_ExampleData::Receive(u32, u32, u32, uptr payload) {
    if (const CGameponent_ExampleData* from = PayloadOf<CGameponent_ExampleData>(payload)) {
        // Only the values are taken over; the receiver keeps its own publish name. A payload of
        // another type leaves the object unchanged.
        m_iSimpleInt = from->m_iSimpleInt;
        m_vPosition = from->m_vPosition;
    }
}

u32 CGameponent_ExampleData::Reset() {
    m_iSimpleInt = 0;
    m_vPosition = SFloat4{{0.0f, 0.0f, 0.0f, 1.0f}};
    return 0;
}

u32 CGameponent_ExampleData::Publish() {
    if (HasPublishName() && EventManager::Instance().IsInitialised())
        PostPublished(EventManager::Instance());
    // The result is 0 even when there was no name or no initialised manager and nothing was
    // posted.
    return 0;
}

// ------------------------------------------------------------------ streams

template <u32 Capacity, bool Publishing>
u32 TGameponentDataStream<Capacity, Publishing>::Initialise(u32 size, IAllocPool* heap) {
    SetHeap(heap);
    m_container.SetHeap(heap);
    for (CGameponent_Data*& slot : m_container.m_apData) slot = nullptr;
    // The size counts slots, not data: asking for 3 gives three null entries, and the first Add
    // then lands at index 3. A request for 20 on a 16-slot stream is held to 16.
    m_container.m_uSize = size < Capacity ? size : Capacity;
    return 0;
}

template <u32 Capacity, bool Publishing>
u32 TGameponentDataStream<Capacity, Publishing>::Shutdown() {
    // The data objects are not deleted here, because the stream only points at them.
    m_container.m_uSize = 0;
    ClearHeap();
    m_container.ClearHeap();
    return 0;
}

template <u32 Capacity, bool Publishing>
u32 TGameponentDataStream<Capacity, Publishing>::Reset() {
    u32 result = 0;
    for (u32 i = 0; i < m_container.m_uSize; ++i)
        if (CGameponent_Data* d = m_container.m_apData[i]) result = d->Reset();
    // This is the result of the last non-null entry, or 0 when there is none.
    return result;
}

template <u32 Capacity, bool Publishing>
u32 TGameponentDataStream<Capacity, Publishing>::Add(CGameponent_Data* data) {
    Container& c = m_container;
    if (c.m_uSize == 0) {
        c.m_apData[0] = data;
        c.m_uSize = 1;
        return 0;
    }
    // Adding an object that is already listed succeeds without a second entry, so it is not reset
    // or published twice.
    for (u32 i = 0; i < c.m_uSize; ++i)
        if (c.m_apData[i] == data) return 0;
    // A stream of 11 full slots refuses a twelfth object with 1 and stays as it was.
    if (c.m_uSize >= Capacity) return 1;
    c.m_apData[c.m_uSize++] = data;
    return 0;
}

template <u32 Capacity, bool Publishing>
u32 TGameponentDataStream<Capacity, Publishing>::Remove(CGameponent_Data* data) {
    Container& c = m_container;
    for (u32 i = 0; i < c.m_uSize; ++i)
        if (c.m_apData[i] == data && data) {
            // Leaves a null hole and keeps the size, so the indexes of the other entries do not
            // shift. Loops over the container must therefore skip null.
            c.m_apData[i] = nullptr;
            return 0;
        }
    return 1;
}

template <u32 Capacity, bool Publishing>
bool TGameponentDataStream<Capacity, Publishing>::HasUnnamedData() const {
    for (u32 i = 0; i < m_container.m_uSize; ++i)
        if (const CGameponent_Data* d = m_container.m_apData[i]; d && !d->HasPublishName()) return true;
    return false;
}

// The member bodies are in this source file, so other units can link only against the combinations
// instantiated here. A new capacity needs its own line.
template class TGameponentDataStream<16, false>;
template class TGameponentDataStream<11, true>;

// --------------------------------------------------------------- gameponents

CGameponent_Base::CGameponent_Base()
    : m_pInput(new CGameponent_InputDataStream()), m_pOutput(new CGameponent_OutputDataStream()) {}

CGameponent_Base::~CGameponent_Base() {
    delete m_pOutput;
    delete m_pInput;
}

u32 CGameponent_Base::Initialise(IAllocPool* heap) {
    SetHeap(heap);
    if (const u32 r = m_pInput->Initialise(GetInputStreamSize(), heap)) return r;
    return m_pOutput->Initialise(GetOutputStreamSize(), heap);
}

u32 CGameponent_Base::ResetDataStreams() {
    m_pInput->Reset();
    // Only the output stream's result is returned; that of the input stream is dropped.
    return m_pOutput->Reset();
}

u32 CGameponent_Base::Shutdown() {
    // Streams go down in the reverse order of Initialise, and a non-zero result returns early with
    // the gameponent's heap still set.
    if (const u32 r = m_pOutput->Shutdown()) return r;
    if (const u32 r = m_pInput->Shutdown()) return r;
    ClearHeap();
    return 0;
}

u32 CGameponent_Base::Reset(f32) { return 0; }
u32 CGameponent_Base::Update(f32) { return 0; }

// Copies the lists of pointers, not the data behind them. Afterwards both gameponents list the
// same data objects, so a derived Clone that owns data must redirect its entries.
void CGameponent_Base::CopyBaseInto(CGameponent_Base& out) const {
    out.SetHeap(GetHeap());
    out.m_bEnabled = m_bEnabled;
    // Streams of its own holding the same listing: each gameponent frees only
    // its own streams.
    out.m_pInput->GetContainer() = m_pInput->GetContainer();
    out.m_pInput->SetHeap(m_pInput->GetHeap());
    out.m_pOutput->GetContainer() = m_pOutput->GetContainer();
    out.m_pOutput->SetHeap(m_pOutput->GetHeap());
}

// Creates a plain base object; a derived class has to override this to keep its type and its own
// fields.
CGameponent_Base* CGameponent_Base::Clone() const {
    auto* copy = new CGameponent_Base();
    CopyBaseInto(*copy);
    return copy;
}

u32 CGameponent_Base::PublishOutputData() {
    if (!m_pOutput->IsPublishing()) return 1;
    // A manager that is not initialised finds no slot: the post is then
    // nothing, with no need to ask first.
    EventManager& events = EventManager::Instance();
    for (u32 i = 0; i < m_pOutput->GetSize(); ++i) {
        CGameponent_Data* d = m_pOutput->Get(i);
        if (!d) continue;
        // An unnamed entry ends the pass, but earlier posts stand: with the second of three
        // unnamed, the first is posted, the third is not, and the result is 1.
        if (!d->HasPublishName()) return 1;
        d->PostPublished(events);
    }
    return 0;
}

// Takes ownership of the stream and deletes the previous one, so the argument must come from new
// and belong to no other gameponent. Null installs a fresh empty stream, which keeps m_pInput
// usable without null checks. Passing the current stream changes nothing; without that test it
// would be deleted and then kept.
void CGameponent_Base::SetInputStream(CGameponent_InputDataStream* stream) {
    if (stream == m_pInput) return;
    delete m_pInput;
    m_pInput = stream ? stream : new CGameponent_InputDataStream();
}

void CGameponent_Base::SetOutputStream(CGameponent_OutputDataStream* stream) {
    if (stream == m_pOutput) return;
    delete m_pOutput;
    m_pOutput = stream ? stream : new CGameponent_OutputDataStream();
}

u32 CGameponent_Example::Initialise(IAllocPool* heap) {
    // The base call must come first, because it nulls the slots and would wipe out entries added
    // earlier.
    if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
    if (const u32 r = m_pInput->Add(&m_input)) return r;
    // The output needs a name, since PublishOutputData returns 1 at an unnamed entry.
    m_output.SetPublishName("EXAMPLE_EVENT_DATA");
    return m_pOutput->Add(&m_output);
}

CGameponent_Base* CGameponent_Example::Clone() const {
    auto* copy = new CGameponent_Example();
    CopyBaseInto(*copy);
    copy->m_input.SetPublishName(m_input.GetPublishName());
    copy->m_input.m_iSimpleInt = m_input.m_iSimpleInt;
    copy->m_input.m_vPosition = m_input.m_vPosition;
    copy->m_output.SetPublishName(m_output.GetPublishName());
    copy->m_output.m_iSimpleInt = m_output.m_iSimpleInt;
    copy->m_output.m_vPosition = m_output.m_vPosition;
    copy->m_iTest = m_iTest;
    // The listings point at the copy's own data objects, not the source's.
    auto relist = [](auto& container, const CGameponent_Data* from, CGameponent_Data* to) {
        // After CopyBaseInto the copy's lists still hold the source's addresses. Without this swap
        // the clone would publish the source's m_output instead of its own. Entries that point at
        // other objects stay shared with the source.
        for (u32 i = 0; i < container.m_uSize; ++i)
            if (container.m_apData[i] == from) container.m_apData[i] = to;
    };
    relist(copy->m_pInput->GetContainer(), &m_input, &copy->m_input);
    relist(copy->m_pOutput->GetContainer(), &m_output, &copy->m_output);
    return copy;
}
