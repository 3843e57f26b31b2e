#include "online/deferred_task_trigger.h"

const RegistryTypeInfo CDeferredCorventTaskTrigger::kKey{"CDeferredCorventTaskTriggerRef_serviceTypeInfo"};

CDeferredCorventTaskTrigger* CDeferredCorventTaskTrigger::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<CDeferredCorventTaskTrigger*>(registry->GetService(kKey)) : nullptr;
}

bool CDeferredCorventTaskTrigger::Add(IDeferredTask* task) {
    if (!task) return false;
    CScopedLock hold(m_lock);
    if (m_uCount >= kMaxTasks) return false;
    m_apTasks[m_uCount++] = task;
    return true;
}

void CDeferredCorventTaskTrigger::Remove(IDeferredTask* task) {
    CScopedLock hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_apTasks[i] != task) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_apTasks[j - 1] = m_apTasks[j];
        m_apTasks[--m_uCount] = nullptr;
        // One of the tasks a flush under way still has to run.
        if (i < m_uFlushLeft) --m_uFlushLeft;
        return;
    }
}

void CDeferredCorventTaskTrigger::Flush() {
    CScopedLock hold(m_lock);
    // A Trigger that flushes again finds the flush under way.
    if (m_bFlushing) return;
    m_bFlushing = true;
    // The tasks held now are the list's first m_uFlushLeft entries. Each
    // leaves the list before it runs, so a task that removes another from
    // its Trigger leaves no stale entry behind, and one it adds waits for
    // the next frame.
    m_uFlushLeft = m_uCount;
    while (m_uFlushLeft) {
        IDeferredTask* task = m_apTasks[0];
        for (u32 j = 1; j < m_uCount; ++j) m_apTasks[j - 1] = m_apTasks[j];
        m_apTasks[--m_uCount] = nullptr;
        --m_uFlushLeft;
        task->Trigger();
    }
    m_bFlushing = false;
}

u32 CDeferredCorventTaskTrigger::GetCount() {
    CScopedLock hold(m_lock);
    return m_uCount;
}
