// What the Media Foundation and property-system headers of the mingw-w64 we build with
// lack or get wrong, declared here from the interfaces' public documentation. Only the
// missing pieces: everything else comes from the installed headers.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <propsys.h>

// IMFByteStreamHandler: mfidl.h declares neither the interface nor its identifier.
#ifndef __IMFByteStreamHandler_INTERFACE_DEFINED__
#define __IMFByteStreamHandler_INTERFACE_DEFINED__
// {BB420AA4-765B-4A1F-91FE-D6A8A143924C}
inline constexpr IID IID_IMFByteStreamHandler = {
    0xbb420aa4, 0x765b, 0x4a1f, {0x91, 0xfe, 0xd6, 0xa8, 0xa1, 0x43, 0x92, 0x4c}};

struct IMFByteStreamHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream* byteStream, LPCWSTR url, DWORD flags,
                                                        IPropertyStore* props, IUnknown** cancelCookie,
                                                        IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType,
                                                      IUnknown** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown* cancelCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) = 0;
};
#endif

namespace mfsource {

// MF_PD_MIME_TYPE {6C990D37-BB8E-477A-8598-0D5D96FCD88A}: the presentation's MIME type;
// mfidl.h has the attributes beside it but not this one.
inline constexpr GUID PD_MIME_TYPE = {0x6c990d37, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};

// The shell's audio and media properties. propkey.h gives some of them the format ID
// {64440490-4C8B-11D1-8B80-...}, which no shell asks for; the documented one is
// {64440490-4C8B-11D1-8B70-080036B11A03}, with these property IDs.
inline constexpr GUID AUDIO_SUMMARY_FORMAT_ID = {
    0x64440490, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}};
inline constexpr PROPERTYKEY KEY_MEDIA_DURATION = {AUDIO_SUMMARY_FORMAT_ID, 3};  // System.Media.Duration, VT_UI8
inline constexpr PROPERTYKEY KEY_AUDIO_ENCODING_BITRATE = {AUDIO_SUMMARY_FORMAT_ID, 4};  // VT_UI4, bits a second
inline constexpr PROPERTYKEY KEY_AUDIO_SAMPLE_RATE = {AUDIO_SUMMARY_FORMAT_ID, 5};       // VT_UI4, Hz
inline constexpr PROPERTYKEY KEY_AUDIO_CHANNEL_COUNT = {AUDIO_SUMMARY_FORMAT_ID, 7};     // VT_UI4
inline constexpr PROPERTYKEY KEY_AUDIO_FORMAT = {AUDIO_SUMMARY_FORMAT_ID, 2};  // VT_LPWSTR, a format GUID's text

}  // namespace mfsource
