#pragma once
// Root passes every file-mode check, so a read-only folder refuses nothing
// to a test run as root. While one of these lives, the thread that made it,
// and every thread that thread starts meanwhile, obeys file modes as any
// user would. Only the effective set is cleared: the old one comes back.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class CFileModesObeyed {
public:
    CFileModesObeyed() {
        m_bSaved = syscall(SYS_capget, &m_tHeader, m_aSaved) == 0;
        if (!m_bSaved) return;
        __user_cap_data_struct lowered[2] = {m_aSaved[0], m_aSaved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_bLowered = syscall(SYS_capset, &m_tHeader, lowered) == 0;
    }
    ~CFileModesObeyed() {
        if (m_bLowered) syscall(SYS_capset, &m_tHeader, m_aSaved);
    }
    CFileModesObeyed(const CFileModesObeyed&) = delete;
    CFileModesObeyed& operator=(const CFileModesObeyed&) = delete;
    // Modes bind this thread: it is not root, or it gave up what let it pass.
    bool Obeyed() const { return geteuid() != 0 || m_bLowered; }

private:
    __user_cap_header_struct m_tHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_aSaved[2] = {};
    bool m_bSaved = false;
    bool m_bLowered = false;
};
