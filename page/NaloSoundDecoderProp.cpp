#include "page/NaloSoundDecoderProp.h"

#include <new>

#include "settings/SettingText.h"
#include "settings/SettingsStore.h"
#include "page/resource.h"

namespace {

// What is read of the count field: at most 255 characters and a NUL.
constexpr int COUNT_TEXT_BUFFER = 256;

bool IsForceLoopChecked(HWND dialog) {
    return SendDlgItemMessageW(dialog, IDC_FORCE_LOOP, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

NaloSoundDecoderProp::NaloSoundDecoderProp(LPUNKNOWN outer)
    : CBasePropertyPage(TEXT("NaloSoundDecoderProp"), outer, IDD_DECODER_PROP, IDS_DECODER_PROP_TITLE) {}

CUnknown* WINAPI NaloSoundDecoderProp::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
    auto* page = new (std::nothrow) NaloSoundDecoderProp(outer);
    if (!page && hr) *hr = E_OUTOFMEMORY;
    return page;
}

HRESULT NaloSoundDecoderProp::OnActivate() {
    const bool forceLoop = settings::GetForceLoop();
    SendDlgItemMessageW(m_Dlg, IDC_FORCE_LOOP, BM_SETCHECK, forceLoop ? BST_CHECKED : BST_UNCHECKED, 0);
    // A forced loop repeats without end, so the count has no say while the box is checked.
    EnableWindow(GetDlgItem(m_Dlg, IDC_LOOP_COUNT), forceLoop ? FALSE : TRUE);
    char text[settings::MAX_SETTING_TEXT + 1];
    settings::FormatSettingText(settings::GetLoopCount(), text);
    SetDlgItemTextA(m_Dlg, IDC_LOOP_COUNT, text);
    return S_OK;
}

HRESULT NaloSoundDecoderProp::OnApplyChanges() {
    settings::SetForceLoop(IsForceLoopChecked(m_Dlg) ? 1 : 0);
    char text[COUNT_TEXT_BUFFER] = {};
    GetDlgItemTextA(m_Dlg, IDC_LOOP_COUNT, text, COUNT_TEXT_BUFFER);
    text[COUNT_TEXT_BUFFER - 1] = '\0';
    settings::SetLoopCount(settings::ParseSettingText(text, sizeof text));
    return S_OK;
}

INT_PTR NaloSoundDecoderProp::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
            case IDC_FORCE_LOOP:
                if (HIWORD(wParam) == BN_CLICKED) {
                    EnableWindow(GetDlgItem(window, IDC_LOOP_COUNT), IsForceLoopChecked(window) ? FALSE : TRUE);
                }
                SetDirty();
                return TRUE;
            case IDC_LOOP_COUNT:
                // Any word from the field (change, update, focus) counts as a possible edit.
                SetDirty();
                return TRUE;
            default: break;
        }
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}
