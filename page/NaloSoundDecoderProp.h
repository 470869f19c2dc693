// The "Config" property page: shows and edits the two loop settings of the store.
#pragma once

#include "dshowbase/CBasePropertyPage.h"

class NaloSoundDecoderProp : public CBasePropertyPage {
public:
    // Creation function of the class factory table.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* hr);

    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    explicit NaloSoundDecoderProp(LPUNKNOWN outer);
};
