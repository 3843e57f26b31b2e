#pragma once
// The shop's final purchase confirmation: a dialog whose Flash panel also
// receives a purchase-information object once it is shown. Game thread only.
#include "ui/menus/dialog_manager.h"

class CEShopFinalConfirmDialog : public CDialog {
    ENGINE_TYPE(CEShopFinalConfirmDialog)
public:
    static constexpr const char* kPurchaseInfoClass = "tdg.qbtv.objects.ShopPurchaseInfo";
    ~CEShopFinalConfirmDialog() override;
    void Show(CDialogRequest* request) override;
};
