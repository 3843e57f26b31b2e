/*
 * Runs the normal dialog display first, then creates the purchase object in the dialog's own movie
 * and passes it to the panel as the one argument of populateDialogInfo.
 */
#include "ui/dialogs/purchase_confirm_dialog.h"

#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"

ENGINE_REGISTER_TYPE(CEShopFinalConfirmDialog, &CDialog::s_TypeInfo, 0, &MakeInstance<CEShopFinalConfirmDialog>,
                     &DeclareNoFields);

CEShopFinalConfirmDialog::~CEShopFinalConfirmDialog() = default;

void CEShopFinalConfirmDialog::Show(CDialogRequest* request) {
    CDialog::Show(request);
    // The kind check guards the static_cast below; with other render data the dialog stays a plain
    // one.
    if (!renderData || !renderData->GetTypeInfo()->IsKindOf(CDialogScaleformData::s_TypeInfo.NameHash())) return;
    auto* data = static_cast<CDialogScaleformData*>(renderData);
    u32 movieId = data->GetMovieId();
    FlashKit::Value info;
    CScaleformManager::CreateObject(&movieId, &info, kPurchaseInfoClass);
    if (data->IsReady()) data->GetPanelObject().Invoke("populateDialogInfo", nullptr, &info, 1);
}
