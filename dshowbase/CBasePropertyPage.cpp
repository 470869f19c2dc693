#include "dshowbase/CBasePropertyPage.h"

#include <cwchar>

#include "dshowbase/DllEntry.h"

namespace {

// Measures a dialog template in pixels: dialog units depend on the template's font, so the
// dialog manager itself does the conversion on a hidden copy that sees no page code.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

bool MeasureDialog(int dialogId, SIZE* size) {
    HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(dialogId), GetDesktopWindow(), QuietDialogProc, 0);
    if (!probe) return false;
    RECT rect{};
    GetWindowRect(probe, &rect);
    DestroyWindow(probe);
    size->cx = rect.right - rect.left;
    size->cy = rect.bottom - rect.top;
    return true;
}

LPOLESTR CopyResourceString(int stringId) {
    const WCHAR* text = nullptr;
    // With a zero buffer size LoadStringW hands out a pointer into the resource itself.
    int length = LoadStringW(g_hInst, stringId, reinterpret_cast<LPWSTR>(&text), 0);
    if (length < 0 || !text) length = 0;
    auto copy = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
    if (!copy) return nullptr;
    if (length > 0) wmemcpy(copy, text, static_cast<size_t>(length));
    copy[length] = L'\0';
    return copy;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(const TCHAR* objectName, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(objectName, outer), m_DialogId(dialogId), m_TitleId(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
    // A host that drops the page without Deactivate must not leave a dialog that calls
    // into a deleted object.
    if (m_Dlg) {
        SetWindowLongPtrW(m_Dlg, DWLP_USER, 0);
        DestroyWindow(m_Dlg);
    }
    if (m_pPageSite) m_pPageSite->Release();
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingRelease() {
    LONG left = InterlockedDecrement(&m_cRef);
    if (left != 0) return static_cast<ULONG>(left);
    // Hold a reference while the hooks run, so nothing they do releases the page again.
    m_cRef = 1;
    SetPageSite(nullptr);
    SetObjects(0, nullptr);
    delete this;
    return 0;
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pageSite) {
    if (pageSite) {
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = pageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (m_pPageSite) {
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count > 1) return E_UNEXPECTED;
    if (count == 1 && (!objects || !objects[0])) return E_POINTER;
    if (m_bObjectSet) {
        m_bObjectSet = false;
        OnDisconnect();
    }
    if (count == 0) return S_OK;
    HRESULT hr = OnConnect(objects[0]);
    m_bObjectSet = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    if (!m_bObjectSet || m_Dlg) return E_UNEXPECTED;
    // The dialog procedure records m_Dlg on WM_INITDIALOG.
    HWND dialog =
        CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!dialog) {
        m_Dlg = nullptr;
        return E_OUTOFMEMORY;
    }
    m_Dlg = dialog;
    // Lets the frame's dialog navigation (Tab, mnemonics) reach the page's controls.
    SetWindowLongW(m_Dlg, GWL_EXSTYLE, GetWindowLongW(m_Dlg, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
    if (!m_Dlg) return E_UNEXPECTED;
    OnDeactivate();
    HWND dialog = m_Dlg;
    m_Dlg = nullptr;
    DestroyWindow(dialog);
    // Changes not applied are gone with the dialog; a later Apply must not save the
    // empty state of a window that no longer exists.
    m_bDirty = false;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pageInfo) {
    if (!pageInfo) return E_POINTER;
    SIZE size{};
    if (!MeasureDialog(m_DialogId, &size)) return E_FAIL;
    LPOLESTR title = CopyResourceString(m_TitleId);
    if (!title) return E_OUTOFMEMORY;
    pageInfo->cb = sizeof(PROPPAGEINFO);
    pageInfo->pszTitle = title;
    pageInfo->size = size;
    pageInfo->pszDocString = nullptr;
    pageInfo->pszHelpFile = nullptr;
    pageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Show(UINT cmdShow) {
    if (!m_Dlg) return E_UNEXPECTED;
    if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_Dlg, static_cast<int>(cmdShow));
    InvalidateRect(m_Dlg, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!m_Dlg) return E_UNEXPECTED;
    MoveWindow(m_Dlg, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

void CBasePropertyPage::SetDirty() {
    if (m_bDirty) return;
    m_bDirty = true;  // before the call: the frame may ask at once
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

STDMETHODIMP CBasePropertyPage::Apply() {
    if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) m_bDirty = false;
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CBasePropertyPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        page->m_Dlg = window;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages before WM_INITDIALOG (and after the page let go) get the default handling.
    if (!page) return FALSE;
    INT_PTR result = page->OnReceiveMessage(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The frame may destroy the dialog with its own window; forget it then.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        if (page->m_Dlg == window) page->m_Dlg = nullptr;
    }
    return result;
}
