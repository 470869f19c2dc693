// IPropertyPage over a dialog resource of the module (g_hInst): the frame hosts the dialog,
// the derived page fills it (OnActivate), saves it (OnApplyChanges) and sees its messages.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "dshowbase/CUnknown.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    CBasePropertyPage(const TCHAR* objectName, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;
    CBasePropertyPage(const CBasePropertyPage&) = delete;
    CBasePropertyPage& operator=(const CBasePropertyPage&) = delete;

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release lets go of the site and the objects before the page is deleted,
    // so the derived page's OnDisconnect still runs.
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* pageSite) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* pageInfo) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT cmdShow) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    // Hooks for the derived page; each does nothing here.
    virtual HRESULT OnConnect(IUnknown* object);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    // Sees every message of the dialog from WM_INITDIALOG on; the result is the dialog
    // procedure's. Here: not handled, so the dialog manager's default processing applies.
    virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Marks the page changed; on becoming so, tells the site (PROPPAGESTATUS_DIRTY), which
    // lets the frame enable its Apply button.
    void SetDirty();

    HWND m_Dlg = nullptr;
    bool m_bDirty = false;
    const int m_DialogId;
    const int m_TitleId;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    IPropertyPageSite* m_pPageSite = nullptr;  // counted
    bool m_bObjectSet = false;
};
