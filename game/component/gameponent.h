#pragma once
// Gameponents: small components that each own one piece of the play of a
// song. A gameponent never calls another: every frame it posts each of its
// output data objects as a named event, and consumers copy the values into
// data objects of their own through data links (game/component/gameponent_set.h).
#include <atomic>
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"

class IAllocPool;

// The heap an owner hands down at initialisation (the game mode's "Default").
class CGameponent_MemoryContext {
public:
    virtual ~CGameponent_MemoryContext() = default;
    virtual u32 SetHeap(IAllocPool* heap) {
        m_pHeap = heap;
        return 0;
    }
    virtual u32 ClearHeap() {
        m_pHeap = nullptr;
        return 0;
    }
    IAllocPool* GetHeap() const { return m_pHeap; }

private:
    IAllocPool* m_pHeap = nullptr;
};

// The base of every published data object.
class CGameponent_Data : public IObject {
    ENGINE_TYPE(CGameponent_Data)
public:
    // Names hold at most 59 characters when the framework writes them.
    static constexpr u32 kNameCapacity = 60;

    CGameponent_Data() { m_szPublishName[0] = '\0'; }
    ~CGameponent_Data() override { m_szPublishName[0] = '\0'; }

    // Event handler of a data link; the payload comes last. The base copies
    // nothing; a derived class copies a payload of its own class only.
    virtual void Receive(u32 context, u32 kind, u32 reserved, uptr payload);
    // A base data object that carries only the publish name.
    virtual CGameponent_Data* Clone() const;
    // Back to the defaults; 0.
    virtual u32 Reset() { return 0; }

    const char* GetPublishName() const { return m_szPublishName; }
    // The name's hash, kept with it: every frame posts under it.
    HashName GetPublishHash() const { return m_publishHash; }
    // Posts the object under its name through the publishing thread's
    // cached look-up of that name.
    void PostPublished(EventManager& events) {
        events.Post(CEventName(m_publishHash), SEventArg::Payload(static_cast<IObject*>(this), kEventArgPayload2),
                    m_postCache);
    }
    bool HasPublishName() const { return m_szPublishName[0] != '\0'; }
    // Copies at most 59 characters.
    void SetPublishName(const char* name);

protected:
    u8 m_uConstructed = 1;

private:
    char m_szPublishName[kNameCapacity];
    HashName m_publishHash;
    EventManager::SPostCache m_postCache{};
};

// The fixed array of a stream: data-object pointers (not owned), the slots
// in use (empty ones included) and whether its objects are published.
template <u32 Capacity>
class TGameponentStreamContainer : public CGameponent_MemoryContext {
public:
    static constexpr u32 kCapacity = Capacity;

    explicit TGameponentStreamContainer(bool publishing = false) : m_bPublishing(publishing) {}
    CGameponent_Data* m_apData[Capacity] = {};
    u32 m_uSize = 0;
    bool m_bPublishing;
};

// A gameponent's list of data objects. Input streams hold 16, output 11;
// output streams publish, containers made on their own do not.
template <u32 Capacity, bool Publishing>
class TGameponentDataStream : public CGameponent_MemoryContext {
public:
    using Container = TGameponentStreamContainer<Capacity>;

    TGameponentDataStream() : m_container(Publishing) {}
    virtual ~TGameponentDataStream() { m_container.m_uSize = 0; }

    virtual u32 Initialise(u32 size, IAllocPool* heap);
    virtual u32 Shutdown();
    // The last listed object's Reset result (0 with none).
    virtual u32 Reset();
    // 0; 1 when full. An object already listed is not listed twice.
    virtual u32 Add(CGameponent_Data* data);
    // Empties the object's slot (the size stays); 1 when it is not listed.
    virtual u32 Remove(CGameponent_Data* data);

    Container& GetContainer() { return m_container; }
    const Container& GetContainer() const { return m_container; }
    u32 GetSize() const { return m_container.m_uSize; }
    CGameponent_Data* Get(u32 slot) const { return slot < m_container.m_uSize ? m_container.m_apData[slot] : nullptr; }
    bool IsPublishing() const { return m_container.m_bPublishing; }
    // Whether a listed object has no publish name.
    bool HasUnnamedData() const;

protected:
    Container m_container;
};

class CGameponent_InputDataStream : public IObject, public TGameponentDataStream<16, false> {
    ENGINE_TYPE(CGameponent_InputDataStream)
public:
    class tInputStreamContainer : public IObject, public TGameponentStreamContainer<16> {
        ENGINE_TYPE(tInputStreamContainer)
    };
};

class CGameponent_OutputDataStream : public IObject, public TGameponentDataStream<11, true> {
    ENGINE_TYPE(CGameponent_OutputDataStream)
public:
    class tOutputStreamContainer : public IObject, public TGameponentStreamContainer<11> {
        ENGINE_TYPE(tOutputStreamContainer)
    };
};

class CGameponent_Base : public IObject, public CGameponent_MemoryContext {
    ENGINE_TYPE(CGameponent_Base)
public:
    static constexpr u32 kStandardStreamSize = 5;

    CGameponent_Base();
    ~CGameponent_Base() override;

    // Stores the heap and initialises both streams; 0 or the first failure.
    virtual u32 Initialise(IAllocPool* heap);
    virtual u32 ResetDataStreams();
    virtual u32 Shutdown();
    // Every frame, before any gameponent updates.
    virtual u32 Reset(f32 frameTime);
    virtual u32 Update(f32 frameTime);
    // A gameponent of the same class state, with streams of its own.
    virtual CGameponent_Base* Clone() const;
    // Posts each listed output object under its name; 1 at the first
    // unnamed one, or when the stream does not publish.
    virtual u32 PublishOutputData();
    virtual u32 GetInputStreamSize() const { return kStandardStreamSize; }
    virtual u32 GetOutputStreamSize() const { return kStandardStreamSize; }

    CGameponent_InputDataStream* GetInputStream() const { return m_pInput; }
    CGameponent_OutputDataStream* GetOutputStream() const { return m_pOutput; }
    // Replaces the stream and destroys the previous one.
    void SetInputStream(CGameponent_InputDataStream* stream);
    void SetOutputStream(CGameponent_OutputDataStream* stream);

    // The track loading thread may switch a component while the game thread
    // walks the set.
    bool IsEnabled() const { return std::atomic_ref<const bool>(m_bEnabled).load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { std::atomic_ref<bool>(m_bEnabled).store(enabled, std::memory_order_relaxed); }

protected:
    // Clone's common part: heap, enabled flag, and the streams' listings.
    void CopyBaseInto(CGameponent_Base& out) const;

    CGameponent_InputDataStream* m_pInput;
    CGameponent_OutputDataStream* m_pOutput;
    bool m_bEnabled = true;

    friend void DeclareGameponentBaseFields(FieldList& fields);
};

// The pattern in its smallest form.
class CGameponent_ExampleData : public CGameponent_Data {
    ENGINE_TYPE(CGameponent_ExampleData)
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 Reset() override;
    // Posts the object under its name; 0.
    virtual u32 Publish();

    i32 m_iSimpleInt = 0;
    SFloat4 m_vPosition{{0.0f, 0.0f, 0.0f, 1.0f}};
};

class CGameponent_Example : public CGameponent_Base {
    ENGINE_TYPE(CGameponent_Example)
public:
    u32 Initialise(IAllocPool* heap) override;
    u32 Reset(f32) override { return 0; }
    u32 Update(f32) override { return 0; }
    CGameponent_Base* Clone() const override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    CGameponent_ExampleData m_input;
    CGameponent_ExampleData m_output;
    i32 m_iTest = 0;
};

namespace Gameponent {
// Copies at most limit - 1 characters of text into a buffer of limit bytes.
void CopyName(char* out, const char* text, u32 limit);
}  // namespace Gameponent
