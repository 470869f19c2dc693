// The part that every enumerator here shares: an owner held for the enumerator's whole
// life, a position in the owner's numbered items, QueryInterface, Next, Reset and Clone.
// Derived, the enumerator itself, says how an item is fetched and how far Skip may go:
//   Derived(Owner* owner, ULONG position);
//   bool Fetch(ULONG& position, Item* item);  // the item at position or after it, moving
//                                             // past it; false at the end
//   STDMETHODIMP Skip(ULONG count) override;
#pragma once

#include <windows.h>

#include <new>

#include "dshowbase/CUnknown.h"

template <class Derived, class Interface, const IID& InterfaceId, class Item, class Owner>
class CEnumItems : public CUnknown, public Interface {
public:
    // A new enumerator from position, with one reference for the caller.
    static HRESULT Create(Owner* owner, ULONG position, Interface** ppEnum) {
        if (!ppEnum) return E_POINTER;
        *ppEnum = new (std::nothrow) Derived(owner, position);
        if (!*ppEnum) return E_OUTOFMEMORY;
        (*ppEnum)->AddRef();
        return S_OK;
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == InterfaceId) return GetInterface(static_cast<Interface*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // S_OK when count items were handed out, S_FALSE when the end came first.
    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG handed = 0;
        while (handed < count && static_cast<Derived*>(this)->Fetch(m_Position, &items[handed])) ++handed;
        if (fetched) *fetched = handed;
        return handed == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_Position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** ppEnum) override { return Create(m_pOwner, m_Position, ppEnum); }

protected:
    // Holds a reference on owner for the enumerator's whole life.
    CEnumItems(const TCHAR* objectName, Owner* owner, ULONG position)
        : CUnknown(objectName, nullptr), m_pOwner(owner), m_Position(position) {
        m_pOwner->AddRef();
    }
    ~CEnumItems() override { m_pOwner->Release(); }

    Owner* const m_pOwner;
    ULONG m_Position;
};
