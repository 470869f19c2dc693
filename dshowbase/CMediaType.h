// An AM_MEDIA_TYPE that owns a deep copy of its format block, and the helpers COM callers
// expect for media types handed across interfaces (all memory from CoTaskMemAlloc).
#pragma once

#include <dshow.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    // Fixed-size samples, sample size 1, everything else empty.
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& other);  // a deep copy, implicit like the record it extends
    CMediaType(const CMediaType& other);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);

    // Major type, subtype and format (type and bytes) all equal.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // A deep copy; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    bool IsValid() const { return majortype != GUID_NULL; }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of length bytes; false when out of memory.
    bool SetFormat(const BYTE* format, ULONG length);
    // A zeroed format block of length bytes, or null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // True when every field this type fixes (those not GUID_NULL) agrees with other.
    bool MatchesPartial(const CMediaType* partial) const;
    // True when major type, subtype or format type is still open.
    bool IsPartiallySpecified() const;

private:
    void InitMediaType();
};

// Frees the format block and the counted unknown inside mt, leaving mt empty.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then CoTaskMemFree of the record itself.
void DeleteMediaType(AM_MEDIA_TYPE* mt);
// Deep copy into an uninitialised target; E_OUTOFMEMORY leaves target empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A CoTaskMemAlloc'd deep copy, or null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
