// One creatable class of the module: its name, class identifier, creation function and,
// for a filter, its registration record. The module defines the table g_Templates.
#pragma once

#include <windows.h>

#include "dshowbase/AMovieSetup.h"
#include "dshowbase/CUnknown.h"

using LPFNNewCOMObject = CUnknown*(WINAPI*)(LPUNKNOWN pUnkOuter, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) const { return m_lpfnNew(pUnkOuter, phr); }
};

// Defined by the module, once.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The entry for rclsid, or null.
const CFactoryTemplate* FindFactoryTemplate(REFCLSID rclsid);
