// The one input pin of a PcmSinkFilter, "In", that knows its sink by its own class.
#pragma once

#include "winsupport/Pcm16InputPin.h"

namespace winsupport {

template <class Sink>
class PcmSinkPin : public Pcm16InputPin {
protected:
    // Built by the sink as its member: its base part, and with it the filter lock, exists.
    PcmSinkPin(const TCHAR* objectName, Sink* sink)
        : Pcm16InputPin(objectName, sink, sink->FilterLock(), L"In"), m_pSink(sink) {}

    Sink* const m_pSink;  // not counted: the sink owns the pin
};

}  // namespace winsupport
