/*
 * Runs two masks with different rules. The touch mask is counted, so overlapping users can share
 * it, while the popup mask is placed among its siblings and then given its look. ShowPopupMask
 * ends in RefreshLucency, as does HidePopupMask while a popup remains, so the lucency passed in
 * has the last word on how the mask appears.
 */
#include "game/ui/UIMaskManager.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

namespace UIFrameWork {

void UIMaskManager::ShowTouchMask() {
    ++touchMaskCount;
    if (engine::Node* n = touchMask.Get())
        n->SetActive(true);
}

void UIMaskManager::HideTouchMask() {
    --touchMaskCount;
    // After two shows the count is 2; the first hide leaves 1 and the mask stays, the second
    // reaches 0 and switches it off.
    if (touchMaskCount <= 0)
        if (engine::Node* n = touchMask.Get())
            n->SetActive(false);
}

void UIMaskManager::ShowPopupMask(UIFrameWork::LucencyType lucencyType) {
    if (engine::Node* n = popupMaskTr.Get())
        n->SetAsLastSibling();
    if (engine::Image* img = imgPopupMask.Get())
        img->GetNode().SetActive(true);
    // Must follow the activation above: Penetrate switches the node off again here, and the
    // reverse order would leave the mask on.
    RefreshLucency(lucencyType);
}

void UIMaskManager::HidePopupMask(bool hasPopupWindow, UIFrameWork::LucencyType lucencyType) {
    // Second place from the end: with 5 children the index is 3, directly under the last sibling.
    if (engine::Node* n = popupMaskTr.Get())
        if (engine::Node* parent = n->Parent())
            n->SetSiblingIndex(static_cast<int>(parent->ChildCount()) - 2);
    if (engine::Image* img = imgPopupMask.Get())
        img->GetNode().SetActive(hasPopupWindow);
    if (hasPopupWindow)
        RefreshLucency(lucencyType);
}

void UIMaskManager::RefreshLucency(UIFrameWork::LucencyType lucencyType) {
    // With the flag off even Penetrate is ignored, so the mask keeps both its colour and its
    // active state.
    if (!CanChangMaskColor)
        return;
    engine::Image* img = imgPopupMask.Get();
    if (!img)
        return;
    switch (lucencyType) {
    case UIFrameWork::LucencyType::Penetrate:
        img->GetNode().SetActive(false);
        break;
    case UIFrameWork::LucencyType::Lucency:
        img->color = UIConstant::ColorLucency;
        break;
    case UIFrameWork::LucencyType::Translucence:
        img->color = UIConstant::ColorTranslucence;
        break;
    case UIFrameWork::LucencyType::Impenetrable:
        img->color = UIConstant::ColorImpenetrable;
        break;
    }
}

} // namespace UIFrameWork

TRAYFALL_COMPONENT_NAMED(UIFrameWork::UIMaskManager, UIMaskManager) {
    type.Field("touchMask", &UIFrameWork::UIMaskManager::touchMask)
        .Field("imgPopupMask", &UIFrameWork::UIMaskManager::imgPopupMask)
        .Field("popupMaskTr", &UIFrameWork::UIMaskManager::popupMaskTr)
        .Field("CanChangMaskColor", &UIFrameWork::UIMaskManager::CanChangMaskColor);
}
