#pragma once
// The guitar search's answers over the online layer, the channel mode's
// availability check and the shell: the platform processor's sign-in, the
// check's reason, and the store page the shell is asked to open.
#include "ui/frontend/search_for_guitars_menu.h"

#include <string>

class CAppSearchForGuitarsServices final : public ISearchForGuitarsServices {
public:
    // The store page's address is a setting of the application.
    static constexpr const char* kDefaultStorePage = "https://apps.example.com/rhythm-engine/update";

    bool IsPlatformSignedIn() override;
    u32 GetChannelAvailabilityReason() override;
    void OpenStorePage() override;

    void SetStorePageAddress(const char* address) { m_sStorePage = address ? address : ""; }
    const std::string& GetStorePageAddress() const { return m_sStorePage; }

private:
    std::string m_sStorePage = kDefaultStorePage;
};

namespace AppSearchForGuitarsServices {
void Install();
void Uninstall();
CAppSearchForGuitarsServices& Get();
}  // namespace AppSearchForGuitarsServices
